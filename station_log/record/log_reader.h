// Reading a station-log folder: its month files in order, each file's
// records with the line each starts on, a torn last record, and the
// verification of the whole chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::station_log::record {

// "station-log-2026-12.csv" for December 2026.
std::string MonthFileName(int year, int month);
// The month files of the folder, oldest first (by the year and month in
// their names); other files are ignored.
std::vector<std::filesystem::path> MonthFiles(const std::filesystem::path& folder);

struct PlacedEntry {
    Entry entry;
    std::filesystem::path file;
    int line = 0;  // the line of the file the record starts on, 1 = the header
};

struct MonthFileText {
    std::vector<PlacedEntry> entries;
    // Set when the file does not end with a whole record: the line the
    // unfinished record starts on, and its byte offset.
    std::optional<int> tornLine;
    std::uint64_t tornOffset = 0;
    // Set when the file cannot be read, or a record in it (not the last) is
    // not a well-formed entry: what is wrong, naming the line.
    std::optional<std::string> problem;
};

MonthFileText ReadMonthFile(const std::filesystem::path& file);

struct Verification {
    bool intact = false;
    std::uint64_t entries = 0;
    // intact: "N entries in M files, sequence 1 to N, from <first utc> to <last utc>, chain intact";
    // otherwise the first entry at fault: "<file>: line L, sequence S: <what>".
    std::string summary;
    std::optional<PlacedEntry> firstBad;
};

Verification VerifyLog(const std::filesystem::path& folder);

// Every entry of the folder in order, sequence after `after` (0: all).
// For readers such as the monitoring outbox; a torn last record is left out.
std::vector<PlacedEntry> EntriesAfter(const std::filesystem::path& folder, std::uint64_t after);

}  // namespace kestrane::station_log::record
