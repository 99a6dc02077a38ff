#pragma once

// Moments as text: "2026-12-18T22:28:19.123Z" in UTC, "2026-12-18 23:28:19.123"
// in local time, "+01:00" for a zone's offset. One place for these forms,
// which the station log's entries and the monitoring messages share.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::common {

using UtcMilliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

// A number in at least `width` digits, zeros in front: "2026", "07", "-0005".
std::string Digits(int value, int width);

// "2026-12-18 23:28:19.123" and "2026-12-18T22:28:19.123Z", cut from the
// calendar fields and milliseconds of a moment.
std::string LocalText(int year, int month, int day, int hour, int minute, int second, int millisecond);
std::string UtcText(int year, int month, int day, int hour, int minute, int second, int millisecond);
// The UTC text of a moment, to the millisecond (rounded down).
std::string UtcText(UtcMilliseconds moment);

// "+01:00", "-05:00"; seconds only when the zone has them ("+00:53:28").
std::string OffsetText(long secondsEastOfUtc);

// "2026-12-18T22:28:19.123Z" as a moment; nullopt when it is not exactly that
// form or names no real date and time (a leap second, :60, is taken).
std::optional<UtcMilliseconds> ParseUtcText(std::string_view text);

}  // namespace kestrane::common
