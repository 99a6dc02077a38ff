// The times kestrane-log show takes and the entries' own: --since and
// --until in this computer's local time or in UTC, an entry's utc_time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::station_log::tool {

using Milliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

// The span of time a --since or --until value names, in UTC: a day, a
// minute, a second or a millisecond.
struct TimeSpan {
    Milliseconds first;  // its first millisecond
    Milliseconds last;   // its last
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM[:SS]" in local time (the TZ of this
// process), or "YYYY-MM-DDTHH:MM[:SS[.mmm]]Z" in UTC; nullopt for anything
// else, or a local time this computer cannot convert.
std::optional<TimeSpan> ParseTimeArgument(std::string_view text);

// An entry's utc_time, "2026-12-18T22:28:19.123Z" (the fraction may be left
// out); nullopt when it is not one.
std::optional<Milliseconds> ParseUtcTime(std::string_view text);

// Whether the text is a time in the form the writer writes utc_time,
// "YYYY-MM-DDTHH:MM:SS.mmmZ". Such texts order as their times do.
bool IsWrittenUtcTime(std::string_view text);
// The time in that form; nullopt for a year it cannot hold.
std::optional<std::string> WrittenUtcText(Milliseconds time);

}  // namespace kestrane::station_log::tool
