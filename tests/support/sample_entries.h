#pragma once

// Station log entries for the tests, filled as the writer fills them: a
// moment in central European winter time, a host and a user; the chain
// left empty for the test to chain or set.

#include <cstdint>
#include <string>

#include "station_log/record/entry.h"

namespace kestrane::testing {

inline constexpr const char* kSampleHost = "studio-2";
inline constexpr const char* kSampleUser = "operator";

// Entry `sequence` of `event` at 2026-12-18 23:28:19.123 CET (22:28:19.123Z).
station_log::record::Entry SampleEntry(std::uint64_t sequence, std::string event, std::string details = {},
                                       std::string bytes = {});

// An entry of `event` on that day at 12:00:second.250 CET (11:00:second.250Z),
// its sequence 0.
station_log::record::Entry SampleEntryOn(int year, int month, int day, int second, std::string event,
                                         std::string details, std::string bytes = {});

}  // namespace kestrane::testing
