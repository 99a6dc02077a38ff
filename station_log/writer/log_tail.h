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
#include "station_log/writer/month_end.h"
#include "station_log/writer/torn_copy.h"

namespace kestrane::station_log::writer {

struct LogTail {
    std::uint64_t sequence = 0;  // 0: no entry yet
    std::string chain{record::kFirstChain};
    std::string utcTime;          // of the last entry
    std::string newestFile;       // empty: no month file yet
    int newestMonth = 0;          // record::MonthIndex of newestFile
    FileIdentity newestIdentity;  // as the tail was read
    // The newest month file cannot be read as the log (its header row is
    // not the station log's, or it cannot be read): it is left as it is.
    std::optional<std::string> newestRefused;
    std::string lastDetails;  // of the last entry, when it tells of a torn record
};

struct TailReading {
    LogTail tail;
    // What the reader found wrong in a file, for the warnings.
    std::vector<std::string> problems;
    bool cutOne = false;  // a torn record was copied and cut off
};

// The month files' names among the folder's names, oldest first.
std::vector<std::string> MonthFileNames(const std::vector<std::string>& names);

// Reads the newest month file, and older ones while a file holds no entry;
// a long file from its end (month_end.h), otherwise whole. A file cut short while it was being made is given the rest of its header.
// A torn last record of a file that reads as the log is copied whole
// (torn_copy.h) and only then cut off; nothing else is ever cut or changed.
// `cut` is given every copy still untold, those of earlier writers too.
// `names`: the folder's (LogFolder::Names), listed once for all of this.
TailReading ReadTail(const LogFolder& folder, const std::vector<std::string>& names, std::vector<CutRecord>& cut,
                     const EndBounds& bounds = {});

}  // namespace kestrane::station_log::writer
