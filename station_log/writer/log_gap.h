// A time in which the log could not be written: when it began, why, and the
// entry that tells of it before the entries that waited, once the log can be
// written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station_log/writer/entry_appender.h"

namespace kestrane::station_log::writer {

// Entries that did not fit in memory while they waited.
struct LostEntries {
    std::uint64_t count = 0;
    TimePoint first;
    TimePoint last;
    void Count(TimePoint time);
};

struct GapEpisode {
    TimePoint start;
    std::string reason;      // the first failure's
    std::string lastReason;  // the latest, when it differs
};

// The "log gap" entry, at the gap's start so that the waiting entries,
// with their own times, follow it in time order.
PendingEntry GapEntry(const GapEpisode& gap, TimePoint end, std::size_t following, const LostEntries& lost,
                      const Operator& who);

// The words by which a spool's "log gap" entry names the spool's file.
std::string SpoolMark(const std::string& spoolId);

// The "log gap" entry before the entries a spool's file kept as the panel
// closed, at the first one's time.
PendingEntry SpoolGapEntry(const std::string& spoolId, const std::vector<PendingEntry>& following, const Operator& who);

}  // namespace kestrane::station_log::writer
