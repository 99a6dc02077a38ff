// The month files of a folder and the reading of one file's records.

#include <algorithm>
#include <array>
#include <span>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/path_text.h"
#include "os/safe_file.h"
#include "station_log/record/csv_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/time_scan.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

// Finds a folder's month files by name, puts them in month order and turns their bytes into
// records. ReadMonthFile opens a file, may let a time pass skip its beginning, and feeds
// MonthReader part by part. MonthReader cuts out the records and calls the visitor for each entry
// or bad record, while findings about the header, line ends and a torn end gather in the
// MonthFileText that Finish returns. A visitor ends the reading by returning false. Collector is
// the visitor for callers who want the records as lists, and ReadMonthText runs the same reader
// over text in memory.
constexpr std::string_view kPrefix = "station-log-";
constexpr std::string_view kSuffix = ".csv";

std::optional<int> Digits(std::string_view text) {
    // Every character is checked because from_chars alone would stop at the first other one and
    // read "12ab" as 12. The callers pass four or two characters, so the value fits an int.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Puts only the first field to the parser and leaves the others empty, so damage later in the
// record has no bearing on the answer.
std::optional<std::uint64_t> SequenceOf(std::span<const std::string_view> fields) {
    if (fields.empty()) return std::nullopt;
    std::array<std::string_view, kFieldNames.size()> probe{};
    probe[0] = fields[0];
    Entry entry;
    return ParseEntryInto(probe, entry) ? std::optional(entry.sequence) : std::nullopt;
}

std::optional<std::uint64_t> SequenceOf(const std::vector<std::string>& fields) {
    return SequenceOf(std::vector<std::string_view>(fields.begin(), fields.end()));
}

std::string LineText(int line) { return "line " + std::to_string(line); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kPartSize = 64 * 1024;

// A month file's text read part by part: whole records are handed on as
// they end, each read in place into one reused entry; the record still open
// is kept until it ends, unless it grows past kLongestRecord: then it is
// passed over to its end, its bytes not kept.
class MonthReader {
public:
    // An offset above 0 means the header row lies before the starting point. It is taken as found,
    // and Start, which looks for a byte-order mark, is skipped.
    MonthReader(MonthVisitor& visitor, ReadFrom from) : visitor_(visitor), resumed_(from.offset > 0) {
        if (!resumed_) return;
        started_ = true;
        read_.headerFound = true;
        offset_ = bytesBefore_ = from.offset;
        line_ = from.line;
    }

    bool Stopped() const { return stopped_; }

    void Feed(std::string_view part) {
        if (!started_) Start(part);
        // An overlong record left open by earlier parts takes its bytes first; only what follows
        // its line end is read as records.
        if (overlong_) part = PassOver(part);
        if (overlong_ || stopped_) return;
        // A record split between parts is joined here and scanned again from its first byte.
        pending_.append(part);
        TakeWhole();
    }

    MonthFileText Finish() {
        // The visitor ended the reading early, so an open record in pending_ says nothing about
        // how the file ends.
        if (stopped_) return std::move(read_);
        if (overlong_) {
            Torn(*overlong_);
        } else if (!pending_.empty()) {
            std::size_t pos = 0;
            int line = line_;
            // Scanned again because the earlier fields were views made before pending_ was last
            // shortened. The local pos and line leave the members at the record's start.
            ScanCsvRecord(pending_, pos, line, LineEnds::kCrlfOrLf, scanned_);
            Torn(line_, offset_, scanned_.fields);
        }
        if (read_.records == 0 && !read_.problem && !resumed_) {
            // A file holding nothing but a byte-order mark counts as empty too, as offset_ then
            // still equals bytesBefore_.
            read_.problem = !started_ || (offset_ == bytesBefore_ && pending_.empty() && !overlong_)
                                ? "the file is empty: it has no header row"
                                : "line 1: the header row is not whole (the file ends inside it)";
        }
        return std::move(read_);
    }

private:
    void Start(std::string_view& part) {
        started_ = true;
        if (part.starts_with(kByteOrderMark)) {
            read_.byteOrderMark = true;
            part.remove_prefix(kByteOrderMark.size());
            // Offsets count from the file's first byte, so the mark is included although it is
            // removed from the text.
            offset_ = bytesBefore_ = kByteOrderMark.size();
        }
        // Stricter than headerFound: this wants the exact bytes at the start, while Take only
        // compares the parsed field names.
        read_.headerIntact = !read_.byteOrderMark && part.starts_with(HeaderRecord());
    }

    void TakeWhole() {
        std::size_t pos = 0;
        int line = line_;
        bool torn = false;
        bool tornInQuote = false;
        while (pos < pending_.size() && !stopped_) {
            const std::size_t at = pos;
            const int startLine = line;
            const CsvEnding ending = ScanCsvRecord(pending_, pos, line, LineEnds::kCrlfOrLf, scanned_);
            if (ending == CsvEnding::kLineEnd) {
                // Positions in pending_ become file offsets by adding offset_, which therefore
                // must not move until the loop is over.
                Take({startLine, offset_ + at, line, offset_ + pos});
                continue;
            }
            torn = true;
            tornInQuote = ending == CsvEnding::kTextEndInQuote;
            // Goes back to the start of the open record, so that it stays in pending_ whole for
            // the next part.
            pos = at;
            line = startLine;
            break;
        }
        if (torn && pending_.size() - pos > kLongestRecord) {
            overlong_.emplace();
            // The first field gives the sequence; the second only proves that the first was
            // complete, which Torn asks for.
            const std::size_t kept = std::min<std::size_t>(scanned_.fields.size(), 2);
            // The fields are copied into strings here because the erase below removes the text
            // they were read from.
            overlong_->fields.assign(scanned_.fields.begin(),
                                     scanned_.fields.begin() + static_cast<std::ptrdiff_t>(kept));
            if (scanned_.fault) overlong_->fault = scanned_.fault;
            overlong_->line = line;
            overlong_->offset = offset_ + pos;
            overlongInQuote_ = tornInQuote;
            // Line ends already inside the record are counted, so that PassOver can work out the
            // line after it.
            overlongLines_ =
                static_cast<int>(std::count(pending_.begin() + static_cast<std::ptrdiff_t>(pos), pending_.end(), '\n'));
            overlongSize_ = pending_.size() - pos;
            pos = pending_.size();
        }
        // These three steps belong together: offset_ and line_ describe the first byte of
        // pending_. After an overlong record, PassOver sets both anew.
        offset_ += pos;
        line_ = line;
        pending_.erase(0, pos);
    }

    // The overlong record up to its line end outside quotes; returns what
    // follows it in the part.
    std::string_view PassOver(std::string_view part) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const char c = part[i];
            // A doubled quote inside a quoted field flips the state twice and so leaves it
            // unchanged. After a CSV fault, quotes are no longer followed and the next LF ends the
            // record.
            if (c == '"' && !overlong_->fault) overlongInQuote_ = !overlongInQuote_;
            if (c != '\n') continue;
            ++overlongLines_;
            if (overlongInQuote_) continue;
            // Built before overlong_ is reset, since it takes its line and fields from there.
            const BadRecord bad{overlong_->line, entries_, "longer than " + std::to_string(kLongestRecord) + " bytes",
                                SequenceOf(overlong_->fields)};
            line_ = overlong_->line + overlongLines_;
            // With a start at 1000, 70000 bytes already passed over and the LF at index 9 of this
            // part, the next record begins at 71010.
            offset_ = overlong_->offset + overlongSize_ + i + 1;
            ++read_.records;
            overlong_.reset();
            Refused(bad);
            return part.substr(i + 1);
        }
        overlongSize_ += part.size();
        return {};
    }

    void Take(const RecordPlace& place) {
        ++read_.records;
        if (scanned_.endsWithLfAlone) ++read_.recordsEndingLf;
        // The first record of a file read from its start must be the header row. It counts in
        // records but is never handed on as an entry.
        if (read_.records == 1 && !resumed_) {
            read_.headerFound = !scanned_.fault && scanned_.fields.size() == kFieldNames.size() &&
                                std::equal(kFieldNames.begin(), kFieldNames.end(), scanned_.fields.begin());
            if (read_.headerFound) return;
            read_.problem = "line 1: the header row is not the station log's";
            if (!visitor_.OnHeaderRefused(*read_.problem)) stopped_ = true;
            return;
        }
        // The visitor gets the reused entry itself and may swap its contents away, as Walk does.
        if (!scanned_.fault && ParseEntryInto(scanned_.fields, entry_)) {
            ++entries_;
            if (!visitor_.OnEntry(entry_, place)) stopped_ = true;
            return;
        }
        // A CSV fault is reported before any fault in the fields, as the fields of a badly quoted
        // record mean little.
        const std::string what = scanned_.fault ? std::string(scanned_.fault) : EntryFault(scanned_.fields);
        Refused({place.line, entries_, what, SequenceOf(scanned_.fields)});
    }

    void Refused(const BadRecord& record) {
        // Only the first problem is kept in the result; the visitor is told of each one.
        if (!read_.problem) read_.problem = LineText(record.line) + ": not a well-formed entry: " + record.what;
        if (!visitor_.OnBad(record)) stopped_ = true;
    }

    void Torn(const CsvRecordText& record) {
        read_.tornLine = record.line;
        read_.tornOffset = record.offset;
        // A lone field may itself be cut: "12" could be the beginning of 123. A second field shows
        // that the first one was whole.
        if (record.fields.size() > 1) read_.tornSequence = SequenceOf(record.fields);
    }

    void Torn(int line, std::uint64_t offset, std::span<const std::string_view> fields) {
        read_.tornLine = line;
        read_.tornOffset = offset;
        if (fields.size() > 1) read_.tornSequence = SequenceOf(fields);
    }

    MonthVisitor& visitor_;
    bool resumed_ = false;
    MonthFileText read_;
    // Its fields are views, so what is needed after pending_ changes must be copied or scanned
    // again.
    CsvFields scanned_;
    Entry entry_;
    std::size_t entries_ = 0;  // handed on so far
    bool started_ = false;
    bool stopped_ = false;
    std::string pending_;
    std::uint64_t offset_ = 0;       // of pending_'s first byte in the file
    std::uint64_t bytesBefore_ = 0;  // before the first record: a byte-order mark
    int line_ = 1;                   // the line pending_ starts on
    // Set only while an overlong record is being passed over; pending_ is empty during that time.
    std::optional<CsvRecordText> overlong_;
    bool overlongInQuote_ = false;
    int overlongLines_ = 0;
    std::uint64_t overlongSize_ = 0;
};

// Keeps every entry and bad record, for the readers that want a file whole.
class Collector : public MonthVisitor {
public:
    // Keeps a reference, so the path must outlive the collector.
    explicit Collector(const fs::path& file) : file_(file) {}
    bool OnEntry(Entry& entry, const RecordPlace& place) override {
        entries_.push_back({entry, file_, place.line});
        return true;
    }
    bool OnBad(const BadRecord& record) override {
        badRecords_.push_back(record);
        return true;
    }
    // Moves the lists out, so it is meant to be called once, after the reading is over.
    MonthFileText With(MonthFileText text) {
        if (!text.readable) return text;  // what was read before the failure is not the file's
        text.entries = std::move(entries_);
        text.badRecords = std::move(badRecords_);
        return text;
    }

private:
    const fs::path& file_;
    std::vector<PlacedEntry> entries_;
    std::vector<BadRecord> badRecords_;
};

std::string OpenFailure(const os::File& file) {
    if (file.Problem() == os::OpenProblem::kMissing) return "the file cannot be found";
    // RefusedKind is asked only after this line, once the refusal is known to concern the kind of
    // file.
    if (file.Problem() != os::OpenProblem::kNotRegular) return "the file cannot be opened: " + file.Failure();
    if (file.RefusedKind() == os::PathKind::kSymbolicLink) return "a symbolic link: the station log refuses it";
    if (file.RefusedKind() == os::PathKind::kHardLink) {
        return "a file with another name (a hard link): the station log refuses it";
    }
    return "not a regular file";
}

MonthFileText Unreadable(std::string why) {
    MonthFileText unreadable;
    unreadable.readable = false;
    // Always set along with readable = false, because Walk reads the problem of an unreadable file
    // without testing for it.
    unreadable.problem = std::move(why);
    return unreadable;
}

// A file every record of which a time pass passed over: a month file whose
// header row is as written, with no torn end.
MonthFileText PassedOver() {
    MonthFileText text;
    text.headerIntact = true;
    // Needed because Walk treats a missing header as a fault and would then read a problem that is
    // not set here.
    text.headerFound = true;
    return text;
}

}  // namespace

// Numbers months without gaps across years: December 2023 is 24287 and January 2024 is 24288.
int MonthIndex(int year, int month) { return year * 12 + month - 1; }

std::optional<int> MonthIndexOfName(std::string_view name) {
    // The length is tested first, so the fixed positions below always exist.
    // "station-log-2024-03.csv" gives 24290.
    if (name.size() != kPrefix.size() + 7 + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix) ||
        name[kPrefix.size() + 4] != '-') {
        return std::nullopt;
    }
    const auto year = Digits(name.substr(kPrefix.size(), 4));
    const auto month = Digits(name.substr(kPrefix.size() + 5, 2));
    if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
    return MonthIndex(*year, *month);
}

// Without a string stream: the first one a process makes sets up the
// standard library's locales, about 0.3 MiB the panel has no other use for.
std::string MonthFileName(int year, int month) {
    char digits[32];
    // Zero padding gives the fixed width MonthIndexOfName expects: 2024 and 3 become "2024-03".
    std::snprintf(digits, sizeof digits, "%04d-%02d", year, month);
    return std::string(kPrefix) + digits + std::string(kSuffix);
}

std::vector<fs::path> MonthFiles(const fs::path& folder) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code error;
    // Nothing is thrown or reported on an error: the loop ends with the files found so far, none
    // if the folder cannot be opened.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (const auto month = MonthIndexOfName(common::PathText(path.filename()))) {
            found.emplace_back(*month, path);
        }
    }
    // Directory order is unspecified, and the chain can only be checked with the months in order.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> files;
    for (auto& [month, path] : found) files.push_back(std::move(path));
    return files;
}

MonthFileText ReadMonthText(std::string_view text, const fs::path& file) {
    Collector collector(file);
    MonthReader reader(collector, {});
    // Empty text never reaches Feed, which Finish reports as an empty file.
    for (std::size_t at = 0; at < text.size(); at += kPartSize) reader.Feed(text.substr(at, kPartSize));
    return collector.With(reader.Finish());
}

MonthFileText ReadMonthFile(const fs::path& file, MonthVisitor& visitor, ReadFrom from, TimePass* pass) {
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (!opened.IsOpen()) return Unreadable(OpenFailure(opened));
    // A pass is consulted only for a read from the file's start. It reads through the same open
    // file and returns where to go on, or nothing if every record was passed over.
    if (pass && pass->Passing() && from.offset == 0) {
        const std::optional<ReadFrom> rest = pass->Over(
            file, [&opened](std::uint64_t at, std::span<std::uint8_t> into) { return opened.ReadAt(at, into); });
        if (!rest) return PassedOver();
        from = *rest;
    }
    MonthReader reader(visitor, from);
    std::vector<std::uint8_t> part(kPartSize);
    for (std::uint64_t at = from.offset; !reader.Stopped();) {
        const std::optional<std::size_t> count = opened.ReadAt(at, part);
        // The visitor may already have been given records from earlier parts, although the result
        // now says the file is unreadable.
        if (!count) return Unreadable("the file cannot be read: " + os::LastFailure());
        if (*count == 0) break;
        reader.Feed(std::string_view(reinterpret_cast<const char*>(part.data()), *count));
        // Moves on by the bytes actually read, so a short read loses nothing.
        at += *count;
    }
    return reader.Finish();
}

MonthFileText ReadMonthFile(const fs::path& file) {
    Collector collector(file);
    // The file is read before With runs, so the collector's lists are full by then.
    return collector.With(ReadMonthFile(file, collector, {}));
}

std::string FormDifference(const MonthFileText& text) {
    std::string difference;
    if (text.byteOrderMark) difference = "a byte-order mark before its header row";
    if (text.recordsEndingLf > 0) {
        if (!difference.empty()) difference += "; ";
        // The header row is counted as well. With 3 such records out of 10 the text reads "3 of
        // its 10 records end with LF alone, not CRLF"; an empty result means no difference.
        difference += text.recordsEndingLf == text.records
                          ? std::string("its records end with LF alone, not CRLF")
                          : std::to_string(text.recordsEndingLf) + " of its " + std::to_string(text.records) +
                                " records end with LF alone, not CRLF";
    }
    return difference;
}

}  // namespace kestrane::station_log::record
