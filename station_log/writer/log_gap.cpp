/*
 * Builds the entries that tell of a stretch the log missed, and tallies what was dropped
 * meanwhile. Both kinds of entry carry the time at which their stretch begins and go before the
 * entries that waited. The spool's kind also holds a mark naming its file, by which a later start
 * finds it in the log.
 */
#include "station_log/writer/log_gap.h"

#include "common/escaped_text.h"
#include "station_log/writer/log_times.h"

namespace kestrane::station_log::writer {

// The first time is taken while count is still 0, so the increment must come last. Times are kept
// in the order of the calls, not sorted.
void LostEntries::Count(TimePoint time) {
    if (count == 0) first = time;
    last = time;
    ++count;
}

PendingEntry GapEntry(const GapEpisode& gap, TimePoint end, std::size_t following, const LostEntries& lost,
                      const Operator& who) {
    std::string details = "the log could not be written from " + MomentText(StampOf(gap.start)) + " to " +
                          MomentText(StampOf(end)) + ": " + gap.reason;
    if (!gap.lastReason.empty() && gap.lastReason != gap.reason) details += "; at last: " + gap.lastReason;
    details += "; " + common::Counted(following, "entry", "entries") +
               " waited in memory and follow with the times of their events; " +
               common::Counted(lost.count, "entry", "entries") + " did not fit and were lost";
    // With nothing lost, first and last were never set and would show a meaningless time.
    if (lost.count > 0) {
        details += " (from " + StampOf(lost.first).utcTime + " to " + StampOf(lost.last).utcTime + ")";
    }
    return MakePending(gap.start, who, record::kEventLogGap, std::move(details));
}

// SpoolDrain searches the log for these exact words, so a change here hides entries already
// written.
std::string SpoolMark(const std::string& spoolId) { return "the spool " + spoolId + " "; }

PendingEntry SpoolGapEntry(const std::string& spoolId, const std::vector<PendingEntry>& following,
                           const Operator& who) {
    const TimePoint first = following.empty() ? TimePoint{} : following.front().time;
    const TimePoint last = following.empty() ? TimePoint{} : following.back().time;
    std::string details = "the panel closed before " + common::Counted(following.size(), "entry", "entries") +
                          " reached the log; they were kept in " + SpoolMark(spoolId) +
                          "beside it and follow with the times of their events, made from " +
                          MomentText(StampOf(first)) + " to " + MomentText(StampOf(last));
    return MakePending(first, who, record::kEventLogGap, std::move(details));
}

}  // namespace kestrane::station_log::writer
