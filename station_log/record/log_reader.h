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
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::station_log::record {

class TimePass;  // station_log/record/time_scan.h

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

// Where a record stands in its file, and where the one after it starts.
struct RecordPlace {
    int line = 0;
    std::uint64_t offset = 0;
    int nextLine = 0;
    std::uint64_t nextOffset = 0;
};

// What a month file's reading hands on, record by record in the file's
// order, so that a reader of a long log holds one record at a time. Each
// returns false to read no further.
class MonthVisitor {
public:
    virtual ~MonthVisitor() = default;
    // The records of this file follow (told by readers of several files).
    virtual void OnFile(const std::filesystem::path&) {}
    // A well-formed entry. The reader fills the same Entry again for the
    // next one: a visitor that keeps it may swap it with its own.
    virtual bool OnEntry(Entry& entry, const RecordPlace& place) = 0;
    virtual bool OnBad(const BadRecord&) { return true; }
    // The first record is not the header row: the problem, as the result's.
    virtual bool OnHeaderRefused(const std::string&) { return true; }
};

// Where to start reading a file: its start, or a record's start as a
// RecordPlace gave it (nextOffset, nextLine), its header row then taken as read.
struct ReadFrom {
    std::uint64_t offset = 0;
    int line = 1;
};

// Opened through the system's file layer, so a symbolic link, a second name
// or anything but a regular file is refused, as the writer refuses it. Read
// in parts: memory stays bounded whatever the file holds.
MonthFileText ReadMonthFile(const std::filesystem::path& file);
// The same, each entry and bad record handed to the visitor as it is read
// rather than kept: the result's entries and badRecords stay empty. Read
// from a place, the file's header row and form are not looked at. Read
// from its start with a pass still passing, the records it passes over
// are not handed on, and the rest is read as from a place.
MonthFileText ReadMonthFile(const std::filesystem::path& file, MonthVisitor& visitor, ReadFrom from = {},
                            TimePass* pass = nullptr);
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
// existing one without entries is. `each`, when given, is handed every
// record of the files as well, to their end even past a fault, so that a
// reader that shows them reads the files once. With a pass, the records it
// passes over are neither checked nor handed on, and the chain is checked
// from the first entry after them, which is taken as it stands.
Verification VerifyLog(const std::filesystem::path& folder, MonthVisitor* each = nullptr, TimePass* pass = nullptr);

// VerifyLog on the month files from month `firstMonth` (a MonthIndex) on,
// their chain checked from their first entry, which is taken as it stands:
// what a reader of a few months can say without reading the whole log.
// With no file before firstMonth it is VerifyLog.
Verification VerifyLogFrom(const std::filesystem::path& folder, int firstMonth, MonthVisitor* each = nullptr,
                           TimePass* pass = nullptr);

// Every entry of the folder in order, sequence after `after` (0: all), at
// most `limit` of them. For readers such as the monitoring outbox; a torn
// last record is left out. Finds where to start by the first entry of each
// month file, newest first, and reads on from the first whose first entry
// is at most after + 1, so a reader that keeps up reads one file.
std::vector<PlacedEntry> EntriesAfter(const std::filesystem::path& folder, std::uint64_t after,
                                      std::size_t limit = SIZE_MAX);

// EntriesAfter that keeps its place: asked next for what follows the last
// entry it gave (or a later one), it reads on from that record rather than
// looking for the start again, once the entry standing there is seen to
// follow the one it gave by its chain. One reader, one thread.
class EntryCursor {
public:
    explicit EntryCursor(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<PlacedEntry> After(std::uint64_t after, std::size_t limit);

private:
    struct Place {
        std::filesystem::path file;
        ReadFrom from;
        std::uint64_t sequence = 0;  // of the entry before it
        std::string chain;           // and its chain value, which what stands there must follow
    };
    std::filesystem::path folder_;
    std::optional<Place> place_;
};

}  // namespace kestrane::station_log::record
