// The month files of a folder and the reading of one file's records.

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "common/path_text.h"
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

// The records after the header: entries, and those that are not.
void ReadRecords(const std::vector<CsvRecordText>& records, const fs::path& file, MonthFileText& text) {
    for (std::size_t i = 1; i < records.size(); ++i) {
        const CsvRecordText& record = records[i];
        std::optional<Entry> entry = record.fault ? std::nullopt : ParseEntry(record.fields);
        if (entry) {
            text.entries.push_back({std::move(*entry), file, record.line});
            continue;
        }
        const std::string what = record.fault ? *record.fault : EntryFault(record.fields);
        text.badRecords.push_back({record.line, text.entries.size(), what, SequenceOf(record.fields)});
        if (!text.problem) text.problem = LineText(record.line) + ": not a well-formed entry: " + what;
    }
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

std::string MonthFileName(int year, int month) {
    std::ostringstream name;
    name << kPrefix;
    name.width(4);
    name.fill('0');
    name << year << '-';
    name.width(2);
    name << month << kSuffix;
    return name.str();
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
    MonthFileText read;
    const CsvText csv = ParseCsv(text);
    // Exactly as written, not merely the same fields.
    if (text.starts_with(HeaderRecord())) {
        read.headerIntact = true;
    } else if (text.empty()) {
        read.problem = "the file is empty: it has no header row";
    } else if (csv.records.empty()) {
        read.problem = "line 1: the header row is not whole (the file ends inside it)";
    } else {
        read.problem = "line 1: the header row is not the station log's";
    }
    ReadRecords(csv.records, file, read);
    if (csv.torn) {
        read.tornLine = csv.torn->line;
        read.tornOffset = csv.torn->offset;
        if (csv.torn->fields.size() > 1) read.tornSequence = SequenceOf(csv.torn->fields);
    }
    return read;
}

MonthFileText ReadMonthFile(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    const char* failure = nullptr;
    if (error || !fs::exists(status)) {
        failure = "the file cannot be found";
    } else if (!fs::is_regular_file(status)) {
        failure = "not a regular file";
    }
    std::ifstream in;
    if (!failure) {
        in.open(file, std::ios::binary);
        if (!in) failure = "the file cannot be opened";
    }
    std::string text;
    if (!failure) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) failure = "the file cannot be read";
    }
    if (failure) {
        MonthFileText unreadable;
        unreadable.readable = false;
        unreadable.problem = failure;
        return unreadable;
    }
    return ReadMonthText(text, file);
}

}  // namespace kestrane::station_log::record
