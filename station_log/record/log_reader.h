// Reading a station-log folder: its month files in order, each file's
// records with the line each starts on, a torn last record, and the
// verification of the whole chain.
//
// A torn record is one the file ends inside: the panel stopped while writing
// it, so it was never a whole entry. The next writer cuts it off (at
// tornOffset) and appends a "torn line found" entry that says what it held;
// that entry's sequence and chain follow the last whole entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::station_log::record {

// "station-log-2026-12.csv" for December 2026.
std::string MonthFileName(int year, int month);
// A month as one number that grows by one a month: year * 12 + month - 1.
int MonthIndex(int year, int month);
// The MonthIndex of a month file's name; nullopt for any other name.
std::optional<int> MonthIndexOfName(std::string_view name);
// The month files of the folder, oldest first (by the year and month in
// their names); other files are ignored, and so is a folder that cannot be
// listed.
std::vector<std::filesystem::path> MonthFiles(const std::filesystem::path& folder);

struct PlacedEntry {
    Entry entry;
    std::filesystem::path file;
    int line = 0;  // the line of the file the record starts on, 1 = the header
};

// A whole record (ended by its CRLF) that is not a well-formed entry.
struct BadRecord {
    int line = 0;
    std::size_t before = 0;                 // it stands before entries[before]
    std::string what;                       // "11 fields, not 12", "a quote inside a field ..."
    std::optional<std::uint64_t> sequence;  // its first field, when that reads as one
};

// The longest record read whole; a longer one is no entry (the writer's
// are a few hundred bytes), and its bytes past this are passed over.
inline constexpr std::size_t kLongestRecord = 1 << 20;

struct MonthFileText {
    std::vector<PlacedEntry> entries;
    std::vector<BadRecord> badRecords;
    bool readable = true;       // false: the file could not be read at all
    bool headerIntact = false;  // the file starts with exactly the header row
    // The first record holds the header row's names: exactly, or after a
    // UTF-8 byte-order mark, or ended by LF alone. Such a file reads as the
    // same records; only when this is false is it not the station log's.
    bool headerFound = false;
    bool byteOrderMark = false;         // the file starts with one
    std::uint64_t recordsEndingLf = 0;  // whole records ended by LF alone, not CRLF
    std::uint64_t records = 0;          // whole records, the header among them
    // Set when the file does not end with a whole record: the line the
    // unfinished record starts on, and its byte offset.
    std::optional<int> tornLine;
    std::uint64_t tornOffset = 0;
    std::optional<std::uint64_t> tornSequence;  // its first field, when whole and a number
    // Set when the file cannot be read, its header row is not the station
    // log's, or a record in it (not the torn last) is not a well-formed entry:
    // the first thing wrong, naming the line.
    std::optional<std::string> problem;
};

// Opened through the system's file layer, so a symbolic link, a second name
// or anything but a regular file is refused, as the writer refuses it. Read
// in parts: memory stays bounded whatever the file holds.
MonthFileText ReadMonthFile(const std::filesystem::path& file);
// The same for a file's text already read; `file` only names it.
MonthFileText ReadMonthText(std::string_view text, const std::filesystem::path& file);

// How a file that reads as the log differs from the form the writer writes
// ("a byte-order mark before its header row; 12 of 13 records end with LF
// alone, not CRLF"); empty when it does not.
std::string FormDifference(const MonthFileText& text);

struct Verification {
    bool intact = false;
    std::uint64_t entries = 0;
    // intact: "N entries in M files, sequence 1 to N, <first utc> to <last utc>: chain intact",
    // followed by "; <file>: <FormDifference>" for each file that differs,
    // or "no entries yet" for a folder with none;
    // otherwise the first entry at fault: "<file>: line L, sequence S: <what>",
    // or why the folder cannot be read.
    std::string summary;
    std::optional<PlacedEntry> firstBad;  // when the fault is a whole entry
    // The fault is an unfinished last record of the newest file: a writer
    // may be writing it at this moment, so it is worth a second look once
    // the folder's lock has been free.
    bool endsInsideRecord = false;
};

// A folder that does not exist (or is not a folder) is not intact; an
// existing one without entries is.
Verification VerifyLog(const std::filesystem::path& folder);

// Every entry of the folder in order, sequence after `after` (0: all).
// For readers such as the monitoring outbox; a torn last record is left out.
// Reads the month files newest first and stops at the first whose first
// entry is at most after + 1, so a reader that keeps up reads one file.
std::vector<PlacedEntry> EntriesAfter(const std::filesystem::path& folder, std::uint64_t after);

}  // namespace kestrane::station_log::record
