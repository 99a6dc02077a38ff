// Where the log goes on from: its last entry and its newest month file, read
// under the folder's lock, with a record left unfinished at the end of a
// file (a writer killed mid-write) cut off and kept for the entry that says
// so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "station_log/writer/log_folder.h"

namespace kestrane::station_log::writer {

struct LogTail {
    std::uint64_t sequence = 0;  // 0: no entry yet
    std::string chain{record::kFirstChain};
    std::string utcTime;          // of the last entry
    std::string newestFile;       // empty: no month file yet
    int newestMonth = 0;          // record::MonthIndex of newestFile
    FileIdentity newestIdentity;  // as the tail was read
};

// An unfinished record cut off the end of a month file.
struct CutRecord {
    std::string file;
    int line = 0;
    std::string bytes;
};

struct TailReading {
    LogTail tail;
    // What the reader found wrong in a file, for the warnings.
    std::vector<std::string> problems;
};

// The month files' names, oldest first.
std::vector<std::string> MonthFileNames(const LogFolder& folder);

// Reads the newest month file, and older ones while a file holds no entry.
// A file cut short while it was being made is given the rest of its header.
// Each record cut off is added to `cut` as soon as it is cut, so that it is
// kept when a later step throws.
TailReading ReadTail(const LogFolder& folder, const std::vector<std::string>& files, std::vector<CutRecord>& cut);

}  // namespace kestrane::station_log::writer
