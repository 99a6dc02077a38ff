/*
 * Turns entry times into text and back without keeping any state, leaving the parsing and the
 * digit padding to common/time_text.h.
 */
#include "station_log/writer/log_times.h"

#include "common/time_text.h"

namespace kestrane::station_log::writer {

std::optional<TimePoint> UtcTimeOf(std::string_view utcTime) {
    const auto moment = common::ParseUtcText(utcTime);
    if (!moment) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*moment);
}

std::string SpanText(std::chrono::milliseconds span) {
    // The sign is dropped, so a caller that cares which moment came first must say so itself.
    const long long total = span.count() < 0 ? -span.count() : span.count();
    const long long hours = total / 3'600'000;
    // 3,723,456 ms is 62 whole minutes, so 2 past the hour, with 3,456 ms left for the seconds.
    const long long minutes = total / 60'000 % 60;
    const long long millis = total % 60'000;
    std::string text;
    if (hours > 0) text += std::to_string(hours) + " h ";
    // Zero minutes are still written after hours: 3,600,000 ms gives "1 h 0 min 0.000 s".
    if (hours > 0 || minutes > 0) text += std::to_string(minutes) + " min ";
    return text + std::to_string(millis / 1000) + "." + common::Digits(static_cast<int>(millis % 1000), 3) + " s";
}

std::string MomentText(const Stamp& stamp) {
    return stamp.utcTime + " (" + stamp.localTime + " " + stamp.utcOffset + " " + stamp.zone + ")";
}

}  // namespace kestrane::station_log::writer
