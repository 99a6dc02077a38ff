// The highest sequence site monitoring has handed to the broker, kept beside
// the log in station-log.published (the sequence in decimal and a newline).
// The broker keeps what it was given: a log cut back below this mark (by
// hand, or put back from a copy) must not give those sequences to other
// entries, so the writer passes over them. Monitoring raises the mark before
// it hands entries out; the writer only reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::station_log::record {

inline constexpr std::string_view kPublishedMarkName = "station-log.published";

struct PublishedMark {
    std::optional<std::uint64_t> sequence;  // nullopt: no mark, or one that cannot be used
    std::string problem;                    // set when the file is there but cannot be used
};

// Opened only as a regular file of one name: a link, a FIFO or a device is
// refused, never followed or waited on.
PublishedMark ReadPublishedMark(const std::filesystem::path& logFolder);

// Raises the mark to `sequence` (never lowers it), replacing the file whole
// (os/safe_file.h); raisers in one process take turns. The problem, or empty.
std::string RaisePublishedMark(const std::filesystem::path& logFolder, std::uint64_t sequence);

}  // namespace kestrane::station_log::record
