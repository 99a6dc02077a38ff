// The month files of a folder and the reading of one file's records.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/path_text.h"
#include "os/safe_file.h"
#include "station_log/record/csv_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "station-log-";
constexpr std::string_view kSuffix = ".csv";

std::optional<int> Digits(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::uint64_t> SequenceOf(const std::vector<std::string>& fields) {
    if (fields.empty()) return std::nullopt;
    std::vector<std::string> probe(kFieldNames.size());
    probe[0] = fields[0];
    const auto entry = ParseEntry(probe);
    return entry ? std::optional(entry->sequence) : std::nullopt;
}

std::string LineText(int line) { return "line " + std::to_string(line); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kPartSize = 64 * 1024;

// A month file's text read part by part: whole records are taken as they
// end; the record still open is kept until it ends, unless it grows past
// kLongestRecord: then it is passed over to its end, its bytes not kept.
class MonthReader {
public:
    explicit MonthReader(const fs::path& file) : file_(file) {}

    void Feed(std::string_view part) {
        if (!started_) Start(part);
        if (overlong_) part = PassOver(part);
        if (overlong_) return;
        pending_.append(part);
        TakeWhole();
    }

    MonthFileText Finish() {
        if (overlong_) {
            Torn(*overlong_);
        } else if (!pending_.empty()) {
            CsvText csv = ParseCsv(pending_, LineEnds::kCrlfOrLf);
            if (csv.torn) Torn(*csv.torn);
        }
        if (read_.records == 0 && !read_.problem) {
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
            offset_ = bytesBefore_ = kByteOrderMark.size();
        }
        read_.headerIntact = !read_.byteOrderMark && part.starts_with(HeaderRecord());
    }

    void TakeWhole() {
        CsvText csv = ParseCsv(pending_, LineEnds::kCrlfOrLf);
        for (CsvRecordText& record : csv.records) Take(std::move(record));
        const std::size_t consumed = csv.torn ? csv.torn->offset : pending_.size();
        Advance(consumed);
        if (pending_.size() <= kLongestRecord) return;
        overlong_ = std::move(*csv.torn);
        overlong_->fields.resize(std::min<std::size_t>(overlong_->fields.size(), 2));
        overlong_->line = line_;
        overlong_->offset = offset_;
        overlongInQuote_ = csv.tornInQuote;
        overlongLines_ = static_cast<int>(std::count(pending_.begin(), pending_.end(), '\n'));
        overlongSize_ = pending_.size();
        pending_.clear();
    }

    // Drops the first `count` bytes of pending_, counting their lines.
    void Advance(std::size_t count) {
        line_ +=
            static_cast<int>(std::count(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count), '\n'));
        offset_ += count;
        pending_.erase(0, count);
    }

    // The overlong record up to its line end outside quotes; returns what
    // follows it in the part.
    std::string_view PassOver(std::string_view part) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const char c = part[i];
            if (c == '"' && !overlong_->fault) overlongInQuote_ = !overlongInQuote_;
            if (c != '\n') continue;
            ++overlongLines_;
            if (overlongInQuote_) continue;
            read_.badRecords.push_back({overlong_->line, read_.entries.size(),
                                        "longer than " + std::to_string(kLongestRecord) + " bytes",
                                        SequenceOf(overlong_->fields)});
            NoteProblem(read_.badRecords.back());
            line_ = overlong_->line + overlongLines_;
            offset_ = overlong_->offset + overlongSize_ + i + 1;
            ++read_.records;
            overlong_.reset();
            return part.substr(i + 1);
        }
        overlongSize_ += part.size();
        return {};
    }

    void Take(CsvRecordText record) {
        record.line += line_ - 1;
        record.offset += offset_;
        ++read_.records;
        if (record.endsWithLfAlone) ++read_.recordsEndingLf;
        if (read_.records == 1) {
            read_.headerFound = !record.fault && record.fields.size() == kFieldNames.size() &&
                                std::equal(kFieldNames.begin(), kFieldNames.end(), record.fields.begin());
            if (!read_.headerFound) read_.problem = "line 1: the header row is not the station log's";
            return;
        }
        std::optional<Entry> entry = record.fault ? std::nullopt : ParseEntry(record.fields);
        if (entry) {
            read_.entries.push_back({std::move(*entry), file_, record.line});
            return;
        }
        const std::string what = record.fault ? *record.fault : EntryFault(record.fields);
        read_.badRecords.push_back({record.line, read_.entries.size(), what, SequenceOf(record.fields)});
        NoteProblem(read_.badRecords.back());
    }

    void NoteProblem(const BadRecord& record) {
        if (!read_.problem) read_.problem = LineText(record.line) + ": not a well-formed entry: " + record.what;
    }

    void Torn(const CsvRecordText& record) {
        read_.tornLine = overlong_ ? record.line : record.line + line_ - 1;
        read_.tornOffset = overlong_ ? record.offset : record.offset + offset_;
        if (record.fields.size() > 1) read_.tornSequence = SequenceOf(record.fields);
    }

    fs::path file_;
    MonthFileText read_;
    bool started_ = false;
    std::string pending_;
    std::uint64_t offset_ = 0;       // of pending_'s first byte in the file
    std::uint64_t bytesBefore_ = 0;  // before the first record: a byte-order mark
    int line_ = 1;                   // the line pending_ starts on
    std::optional<CsvRecordText> overlong_;
    bool overlongInQuote_ = false;
    int overlongLines_ = 0;
    std::uint64_t overlongSize_ = 0;
};

std::string OpenFailure(const os::File& file) {
    if (file.Problem() == os::OpenProblem::kMissing) return "the file cannot be found";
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
    unreadable.problem = std::move(why);
    return unreadable;
}

}  // namespace

int MonthIndex(int year, int month) { return year * 12 + month - 1; }

std::optional<int> MonthIndexOfName(std::string_view name) {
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
    std::snprintf(digits, sizeof digits, "%04d-%02d", year, month);
    return std::string(kPrefix) + digits + std::string(kSuffix);
}

std::vector<fs::path> MonthFiles(const fs::path& folder) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (const auto month = MonthIndexOfName(common::PathText(path.filename()))) {
            found.emplace_back(*month, path);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> files;
    for (auto& [month, path] : found) files.push_back(std::move(path));
    return files;
}

MonthFileText ReadMonthText(std::string_view text, const fs::path& file) {
    MonthReader reader(file);
    for (std::size_t at = 0; at < text.size(); at += kPartSize) reader.Feed(text.substr(at, kPartSize));
    return reader.Finish();
}

MonthFileText ReadMonthFile(const fs::path& file) {
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (!opened.IsOpen()) return Unreadable(OpenFailure(opened));
    MonthReader reader(file);
    std::vector<std::uint8_t> part(kPartSize);
    for (std::uint64_t at = 0;;) {
        const std::optional<std::size_t> count = opened.ReadAt(at, part);
        if (!count) return Unreadable("the file cannot be read: " + os::LastFailure());
        if (*count == 0) break;
        reader.Feed(std::string_view(reinterpret_cast<const char*>(part.data()), *count));
        at += *count;
    }
    return reader.Finish();
}

std::string FormDifference(const MonthFileText& text) {
    std::string difference;
    if (text.byteOrderMark) difference = "a byte-order mark before its header row";
    if (text.recordsEndingLf > 0) {
        if (!difference.empty()) difference += "; ";
        difference += text.recordsEndingLf == text.records
                          ? std::string("its records end with LF alone, not CRLF")
                          : std::to_string(text.recordsEndingLf) + " of its " + std::to_string(text.records) +
                                " records end with LF alone, not CRLF";
    }
    return difference;
}

}  // namespace kestrane::station_log::record
