// The writer's arithmetic on entry times: an entry's UTC text read back, a
// span said in words, a moment as its entries show it. The text forms
// themselves are common/time_text.h's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "station_log/writer/station_log.h"

namespace kestrane::station_log::writer {

// "2026-12-18T22:28:19.123Z" as a moment; nullopt when it is not that form.
std::optional<TimePoint> UtcTimeOf(std::string_view utcTime);

// "1 h 2 min 3.456 s", "4.000 s"; to the millisecond.
std::string SpanText(std::chrono::milliseconds span);

// "2026-12-18T22:28:19.123Z (2026-12-18 23:28:19.123 +01:00 CET)".
std::string MomentText(const Stamp& stamp);

}  // namespace kestrane::station_log::writer
