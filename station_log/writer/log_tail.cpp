#include "station_log/writer/log_tail.h"

#include <algorithm>
#include <utility>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::writer {
namespace {

// A file shorter than the header row: a writer ended while making it (its
// bytes are the start of the header), or it is no month file of ours.
bool CompletedHeader(const LogFolder& folder, const std::string& name, TailReading& reading) {
    const std::string header = record::HeaderRecord();
    const std::string bytes = folder.ReadFrom(name, 0);
    if (header.compare(0, bytes.size(), bytes) != 0) {
        reading.problems.push_back(ShownPath(folder.Path() / name) +
                                   ": does not start with the station log's header row");
        return false;
    }
    folder.Append(name, std::string_view(header).substr(bytes.size()));
    return true;
}

// The torn record's bytes kept whole, and only then cut off.
void Cut(const LogFolder& folder, const std::string& name, const TornEnd& torn, TailReading& reading) {
    KeepTornBytes(folder, name, torn.line, torn.offset);
    folder.Truncate(name, torn.offset);
    reading.cutOne = true;
}

void TakeLast(const record::Entry& last, std::uint64_t shown, TailReading& reading) {
    reading.tail.sequence = shown;
    reading.tail.chain = last.chain;
    reading.tail.utcTime = last.utcTime;
    if (last.event == record::kEventTornLineFound) reading.tail.lastDetails = last.details;
}

// Reads one file into the reading, from its end where it can; true when it
// held an entry.
bool ReadFile(const LogFolder& folder, const std::string& name, TailReading& reading, bool newest,
              const EndBounds& bounds) {
    const auto identity = folder.Identify(name);
    if (!identity) return false;
    if (identity->size < record::HeaderRecord().size()) {
        if (!CompletedHeader(folder, name, reading) && newest) reading.tail.newestRefused = "not the station log's";
        return false;
    }
    if (const auto end = ReadMonthEnd(folder, name, identity->size, bounds)) {
        if (end->torn) Cut(folder, name, *end->torn, reading);
        TakeLast(end->last, end->last.sequence, reading);
        return true;
    }
    const record::MonthFileText text = record::ReadMonthFile(folder.Path() / name);
    const bool theLogs = text.readable && text.headerFound;
    if (text.problem) {
        reading.problems.push_back(ShownPath(folder.Path() / name) + ": " + *text.problem +
                                   (theLogs ? "" : "; the file is left as it is"));
    }
    if (!theLogs && newest) reading.tail.newestRefused = *text.problem;
    if (text.tornLine && theLogs) Cut(folder, name, {text.tornOffset, *text.tornLine}, reading);
    if (text.entries.empty()) return false;
    const record::Entry& last = text.entries.back().entry;
    // A record that is no entry may show a sequence past the last entry's:
    // that one was given once and is never given again.
    std::uint64_t shown = last.sequence;
    for (const record::BadRecord& bad : text.badRecords) shown = std::max(shown, bad.sequence.value_or(0));
    TakeLast(last, shown, reading);
    return true;
}

}  // namespace

std::vector<std::string> MonthFileNames(const std::vector<std::string>& names) {
    std::vector<std::pair<int, std::string>> found;
    for (const std::string& name : names) {
        if (const auto month = record::MonthIndexOfName(name)) found.emplace_back(*month, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto& [month, name] : found) files.push_back(std::move(name));
    return files;
}

TailReading ReadTail(const LogFolder& folder, const std::vector<std::string>& names, std::vector<CutRecord>& cut,
                     const EndBounds& bounds) {
    TailReading reading;
    const std::vector<std::string> files = MonthFileNames(names);
    for (auto name = files.rbegin(); name != files.rend(); ++name) {
        if (ReadFile(folder, *name, reading, name == files.rbegin(), bounds)) break;
    }
    // A record cut just now left a copy the names do not hold yet.
    cut = UntoldCopies(folder, reading.cutOne ? folder.Names() : names);
    if (files.empty()) return reading;
    reading.tail.newestFile = files.back();
    reading.tail.newestMonth = record::MonthIndexOfName(files.back()).value_or(0);
    reading.tail.newestIdentity = folder.Identify(files.back()).value_or(FileIdentity{});
    return reading;
}

}  // namespace kestrane::station_log::writer
