// A reading of a long log that wants the entries of a span of time passes
// over the records before the first one it can want by their utc_time
// alone: neither parsed whole nor chained, each found by memchr.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record {

// Whether an entry of this utc_time (the field's text) can be wanted.
using TimeWanted = std::function<bool(std::string_view utcTime)>;

// Reads a file's bytes from an offset: how many were read (0: its end),
// nullopt when the read fails.
using PartReader = std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<std::uint8_t> into)>;

// The passing over, across the files of one reading in order, until the
// first record not passed over. A record is passed over only when it is
// plainly written (RFC 4180 quoting, its first six fields unquoted, no CR
// but the one before its LF, at most kLongestRecord bytes), in a file that
// starts with the header row as written (ended by CRLF or LF alone), and
// its utc_time is not wanted.
// Anything else stops it on that record (a torn or overlong record, a
// fault, a time that cannot be read) or on the file's start (a byte-order
// mark, a header row not as written), so that the reader reads and says it
// as ever. Entries are in sequence order, not always in time order (the
// clock may have been set back): it stops at the first record wanted,
// never at one earlier or later than wanted.
class TimePass {
public:
    explicit TimePass(TimeWanted wanted) : wanted_(std::move(wanted)) {}

    bool Passing() const { return passing_; }
    // Records passed over so far: when any were, the first entry read is
    // taken as it stands, as a reader of a few month files takes it.
    std::uint64_t Passed() const { return passed_; }

    // The records of one file passed over from its start: where its reading
    // starts (its start when none was), nullopt when every one was.
    std::optional<ReadFrom> Over(const std::filesystem::path& file, const PartReader& read);

    // A pass for a second reading of the same files: where this one went
    // through a file, it goes there again without reading the file.
    TimePass Again() const;

private:
    struct Went {
        std::filesystem::path file;
        std::optional<ReadFrom> stop;
        std::uint64_t passed = 0;
    };
    TimeWanted wanted_;
    bool passing_ = true;
    std::uint64_t passed_ = 0;
    std::vector<Went> went_;
    std::vector<Went> again_;  // the earlier pass's, to go again
};

// The month files from month `firstMonth` (a MonthIndex) on; all of them
// without one. `fromStart`: no month file of the folder stands before them.
struct LogFiles {
    std::vector<std::filesystem::path> files;
    bool fromStart = true;
};
LogFiles MonthFilesFrom(const std::filesystem::path& folder, std::optional<int> firstMonth);

}  // namespace kestrane::station_log::record
