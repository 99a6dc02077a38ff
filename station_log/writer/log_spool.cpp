// The spool's files: CSV records (station_log/record/csv_text.h), the first
// "kestrane station-log spool,1", then one "entry" record for each entry
// with the fields of a month file's record (sequence 0, no chain), "unsure"
// for an entry that may be in the log already, and the drains' "claim"
// records. A file is written whole under a temporary name and renamed.
#include "station_log/writer/log_spool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "common/escaped_text.h"
#include "os/safe_file.h"
#include "station_log/record/csv_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/log_gap.h"
#include "station_log/writer/log_times.h"

namespace kestrane::station_log::writer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "kestrane station-log spool";
constexpr std::string_view kEntry = "entry";
constexpr std::string_view kUnsure = "unsure";
constexpr std::string_view kClaim = "claim";
constexpr std::string_view kFileEnd = ".csv";
constexpr std::string_view kPartEnd = ".part";
// How far back an entry whose write was under way at close is looked for.
constexpr std::uint64_t kUnsureReach = 1000;

[[noreturn]] void Fail(const fs::path& path, std::string_view doing, const std::string& reason) {
    throw FolderError(ShownPath(path) + ": " + std::string(doing) + ": " + reason);
}

// The line end makes the record whole: one cut off before it can be told from a finished one when
// the file is read again.
std::string Record(std::vector<std::string> fields) { return record::CsvRecord(fields) + "\r\n"; }

// The kind goes in front of the entry's own fields, and PendingOf drops that one field again
// before it parses the rest.
std::string EntryLine(std::string_view kind, const record::Entry& entry) {
    std::vector<std::string> fields{std::string(kind)};
    for (std::string& field : record::FieldsOf(entry)) fields.push_back(std::move(field));
    return Record(std::move(fields));
}

// The file's name: the close's time in milliseconds, so that names sort in
// time, and a random part that no two closes share.
std::string NewFileId() {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::random_device random;
    char id[40];
    // Zero padding to 16 digits makes the order of the names the order of the times: 1700000000000
    // with the random value 42 gives "0001700000000000-0000002a". That is 25 characters, well
    // within the buffer.
    std::snprintf(id, sizeof id, "%016lld-%08x", static_cast<long long>(now.count()), static_cast<unsigned>(random()));
    return id;
}

std::string ReadWhole(const fs::path& path) {
    const os::File file = os::File::Open(path, os::OpenMode::kRead);
    if (!file.IsOpen()) Fail(path, "cannot open", file.Failure());
    std::string bytes;
    std::uint8_t buffer[8192];
    for (;;) {
        const std::optional<std::size_t> count = file.ReadAt(bytes.size(), buffer);
        if (!count) Fail(path, "cannot read", os::LastFailure());
        bytes.append(reinterpret_cast<const char*>(buffer), *count);
        // A short read means the end. A file of exactly 8192 bytes takes a second read, which
        // gives 0 and ends the loop.
        if (*count < sizeof buffer) return bytes;
    }
}

// The time, year and month are not stored as such but worked out again from the entry's UTC text;
// an entry whose text gives no time is refused.
std::optional<PendingEntry> PendingOf(const std::vector<std::string>& fields) {
    const std::vector<std::string> entryFields(fields.begin() + 1, fields.end());
    const std::optional<record::Entry> entry = record::ParseEntry(entryFields);
    if (!entry) return std::nullopt;
    const std::optional<TimePoint> time = UtcTimeOf(entry->utcTime);
    if (!time) return std::nullopt;
    const Stamp stamp = StampOf(*time);
    return PendingEntry{*entry, *time, stamp.utcYear, stamp.utcMonth, {}, std::nullopt, std::nullopt};
}

SpooledFile ParseSpooled(const fs::path& path, std::string_view text) {
    SpooledFile file;
    file.path = path;
    file.id = path.stem().string();
    const record::CsvText csv = record::ParseCsv(text);
    // Where the last record is torn, the whole part ends at that record's start; Claim cuts the
    // file there before it writes.
    file.wholeSize = csv.torn ? csv.torn->offset : text.size();
    if (csv.records.empty() || csv.records.front().fields.empty() || csv.records.front().fields[0] != kHeader) {
        Fail(path, "cannot read", "not a spool of the station log");
    }
    for (auto record = csv.records.begin() + 1; record != csv.records.end(); ++record) {
        const std::vector<std::string>& fields = record->fields;
        const std::string kind = fields.empty() ? "" : fields[0];
        // Each start that takes the file adds a claim, so a file may hold several and the last one
        // read wins.
        if (kind == kClaim && fields.size() == 3) {
            file.claimed = true;
            file.claimedAfter = std::stoull(fields[1]);
            file.claimedInLog = std::stoull(fields[2]);
            continue;
        }
        const std::optional<PendingEntry> pending = PendingOf(fields);
        // One unreadable record refuses the whole file, and with it the call to Files, rather than
        // dropping an entry unnoticed.
        if ((kind != kEntry && kind != kUnsure) || !pending || record->fault) {
            Fail(path, "cannot read", "line " + std::to_string(record->line) + " is not a spooled entry");
        }
        // The mark counts on the first entry alone, the one place where Keep sets it.
        if (kind == kUnsure && file.entries.empty()) file.firstMayBeWritten = true;
        file.entries.push_back(*pending);
    }
    return file;
}

// The same event from the same writer: every field but the sequence and the chain.
bool SameEvent(const record::Entry& a, const record::Entry& b) {
    // The first field is the sequence and the last the chain. A spooled entry has sequence 0 and
    // no chain, so comparing those would never match it with its copy in the log.
    auto fa = record::FieldsOf(a);
    auto fb = record::FieldsOf(b);
    return std::equal(fa.begin() + 1, fa.end() - 1, fb.begin() + 1);
}

// The result ends in ".csv.part", which Files passes over, so a half-written file is never read as
// a spool.
std::string PartPath(const fs::path& path) { return path.string() + std::string(kPartEnd); }

}  // namespace

std::string SpoolFolderName(const std::string& user) {
    std::string name = "station-log.spool-";
    // The unsigned type keeps bytes from 0x80 up from turning negative and printing more than two
    // digits. "Jo Ann" gives "station-log.spool-Jo%20Ann"; '%' itself becomes %25, so a user name
    // that really contains "%20" gets a different folder.
    for (const unsigned char c : user) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        name += plain ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return name;
}

LogSpool::LogSpool(std::filesystem::path logFolder, const std::string& user)
    : folder_(std::move(logFolder) / SpoolFolderName(user)) {}

// The order carries the promise: the text is synced under the temporary name, then renamed, then
// the folder is synced. A crash before the rename leaves no file that Files would pick up, and one
// after the return loses nothing.
void LogSpool::Keep(const std::deque<PendingEntry>& entries, bool firstMayBeWritten) const {
    if (!folder_.is_absolute()) throw FolderError("no spool is kept beside a folder given by a relative path");
    if (const auto failure = os::MakeFolders(folder_)) Fail(failure->at, "cannot make the folder", failure->reason);
    if (const auto status = os::StatusOfPath(folder_); !status || status->kind != os::PathKind::kDirectory) {
        throw FolderError(ShownPath(folder_) + " is not a folder; the station log refuses it");
    }
    std::string text = Record({std::string(kHeader), "1"});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += EntryLine(i == 0 && firstMayBeWritten ? kUnsure : kEntry, entries[i].entry);
    }
    const fs::path path = folder_ / (NewFileId() + std::string(kFileEnd));
    const fs::path part = PartPath(path);
    os::File file = os::File::Open(part, os::OpenMode::kCreateNew, os::kPrivateFile);
    if (!file.IsOpen()) Fail(part, "cannot create", file.Failure());
    if (!file.Append(text) || !file.Sync()) {
        // The reason is fetched before Close and RemoveFile, as either may replace the last error.
        const std::string reason = os::LastFailure();
        file.Close();
        os::RemoveFile(part);
        Fail(part, "cannot write", reason);
    }
    file.Close();
    if (!os::RenameOver(part, path)) Fail(path, "cannot rename", os::LastFailure());
    if (!os::SyncFolder(folder_)) Fail(folder_, "cannot sync the folder", os::LastFailure());
}

std::vector<SpooledFile> LogSpool::Files() const {
    std::vector<fs::path> paths;
    std::error_code error;
    // Given an error code, the iterator does not throw when the folder cannot be opened but yields
    // nothing, so a user without a spool gets an empty list.
    for (const auto& item : fs::directory_iterator(folder_, error)) {
        const std::string name = item.path().filename().string();
        if (name.size() > kFileEnd.size() && name.ends_with(kFileEnd)) paths.push_back(item.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<SpooledFile> files;
    for (const fs::path& path : paths) files.push_back(ParseSpooled(path, ReadWhole(path)));
    return files;
}

void LogSpool::Claim(const SpooledFile& file, std::uint64_t after, std::size_t inLog) const {
    os::File spooled = os::File::Open(file.path, os::OpenMode::kUpdate);
    if (!spooled.IsOpen()) Fail(file.path, "cannot open", spooled.Failure());
    // A claim cut short by an earlier start is no claim: its bytes go.
    const std::string claim = Record({std::string(kClaim), std::to_string(after), std::to_string(inLog)});
    // The claim goes at wholeSize, not at the file's end: with 900 whole bytes in a file of 913,
    // the 13 torn bytes are cut and the claim starts at 900. The given SpooledFile is not updated,
    // so a second claim needs a fresh reading.
    if (!spooled.Truncate(file.wholeSize) || !spooled.WriteAt(file.wholeSize, os::BytesOf(claim)) ||
        !spooled.SyncData()) {
        Fail(file.path, "cannot write", os::LastFailure());
    }
}

void LogSpool::Remove(const SpooledFile& file) const {
    if (!os::RemoveFile(file.path)) Fail(file.path, "cannot remove", os::LastFailure());
    if (!os::SyncFolder(folder_)) Fail(folder_, "cannot sync the folder", os::LastFailure());
}

// Each claim is synced before the caller gets the entries, so a start that ends during the append
// can be traced by the next. With five entries of which two are in the log, the queue gets a gap
// entry for three, then those three, and taken_ grows by 3.
std::deque<PendingEntry> SpoolDrain::Take(std::uint64_t last) {
    files_ = spool_.Files();
    std::deque<PendingEntry> queue;
    taken_ = 0;
    for (const SpooledFile& file : files_) {
        const std::size_t inLog = InLogAlready(file, last);
        spool_.Claim(file, last, inLog);
        // Nothing is left to append, but the file stays in files_ and Finish still removes it.
        if (inLog >= file.entries.size()) continue;
        const std::vector<PendingEntry> rest(file.entries.begin() + static_cast<std::ptrdiff_t>(inLog),
                                             file.entries.end());
        queue.push_back(SpoolGapEntry(file.id, rest, who_));
        queue.insert(queue.end(), rest.begin(), rest.end());
        taken_ += rest.size();
    }
    return queue;
}

// Call this after the taken entries are durably in the log, since the spool is their other copy.
// If a removal throws, the files left are read at the next start, and their claims keep their
// entries from being appended twice.
void SpoolDrain::Finish() const {
    for (const SpooledFile& file : files_) spool_.Remove(file);
}

// Counts the file's leading entries that the log already has. Say five entries and a claim of
// (100, 2): if the log after sequence 100 holds the file's gap entry and then the third and
// fourth, the count goes from 2 to 4 and the fifth is still to come.
std::size_t SpoolDrain::InLogAlready(const SpooledFile& file, std::uint64_t last) const {
    std::size_t inLog = file.claimed ? file.claimedInLog : 0;
    if (file.claimed) {
        const std::vector<record::PlacedEntry> after = record::EntriesAfter(logFolder_, file.claimedAfter);
        const std::string mark = SpoolMark(file.id);
        auto at = std::find_if(after.begin(), after.end(), [&](const record::PlacedEntry& placed) {
            return placed.entry.event == record::kEventLogGap && placed.entry.details.find(mark) != std::string::npos;
        });
        // Without a gap entry after the claim, that start ended before its append reached the log,
        // and the claimed count stands as it was.
        if (at != after.end()) {
            for (++at; at != after.end() && inLog < file.entries.size(); ++at) {
                // The writer puts these between entries whose times go back.
                if (at->entry.event == record::kEventClockStepped) continue;
                // Entries were appended in the file's order, so the first that differs ends the
                // run; later ones are not searched for.
                if (!SameEvent(at->entry, file.entries[inLog].entry)) break;
                ++inLog;
            }
        }
    }
    // This covers a first entry that was being written as the panel closed. It has no gap entry of
    // this file before it, so it is looked for by its content. Once found, the 1 goes into the
    // next claim and later starts need no search.
    if (inLog == 0 && file.firstMayBeWritten && !file.entries.empty()) {
        // The test keeps the unsigned subtraction from wrapping: a last sequence of 2500 searches
        // after 1500, one of 400 searches from the start.
        const std::uint64_t from = last > kUnsureReach ? last - kUnsureReach : 0;
        const auto recent = record::EntriesAfter(logFolder_, from);
        const record::Entry& first = file.entries.front().entry;
        if (std::any_of(recent.begin(), recent.end(),
                        [&](const auto& placed) { return SameEvent(placed.entry, first); }))
            inLog = 1;
    }
    return inLog;
}

}  // namespace kestrane::station_log::writer
