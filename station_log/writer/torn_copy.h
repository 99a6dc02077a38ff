// The bytes of a record torn at the end of a month file, kept whole in a
// file of their own beside it before the record is cut off: first as
// "<month file>.torn-line-L.untold", named "<month file>.torn-line-L" once
// the "torn line found" entry that tells of them is on stable storage. An
// untold copy found later (the writer ended between the cut and the entry)
// is told then, so a cut record always leaves its bytes and its entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station_log/writer/log_folder.h"

namespace kestrane::station_log::writer {

// A record cut off the end of a month file, as its copy holds it.
struct CutRecord {
    std::string file;  // the month file
    int line = 0;
    std::uint64_t size = 0;
    std::string copy;                       // the untold copy's name
    std::string excerpt;                    // its first bytes
    std::optional<std::uint64_t> sequence;  // the record's own, when its first field reads as one
};

// The longest part of a cut record an entry quotes, in bytes.
inline constexpr std::size_t kTornExcerpt = 256;

// Copies the bytes of `name` from `offset` to its end into an untold copy,
// part by part, and makes the copy and its name durable. Throws FolderError.
void KeepTornBytes(const LogFolder& folder, const std::string& name, int line, std::uint64_t offset);

// The folder's untold copies among its names (LogFolder::Names), oldest name first.
std::vector<CutRecord> UntoldCopies(const LogFolder& folder, const std::vector<std::string>& names);

// "station-log-2026-12.csv.torn-line-4" for its untold copy's name.
std::string ToldName(const std::string& untold);

// Gives the untold copy its told name, durably. Throws FolderError.
void MarkTold(const LogFolder& folder, const std::string& untold);

}  // namespace kestrane::station_log::writer
