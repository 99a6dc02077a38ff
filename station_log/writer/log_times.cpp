#include "station_log/writer/log_times.h"

#include <charconv>
#include <cstdlib>

namespace kestrane::station_log::writer {
namespace {

std::optional<int> NumberAt(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + width, value);
    if (error != std::errc() || end != first + width) return std::nullopt;
    return value;
}

}  // namespace

std::string Digits(int value, int width) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

std::string LocalText(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2) + " " + Digits(hour, 2) + ":" +
           Digits(minute, 2) + ":" + Digits(second, 2) + "." + Digits(millisecond, 3);
}

std::string UtcText(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::string text = LocalText(year, month, day, hour, minute, second, millisecond);
    text[10] = 'T';
    return text + "Z";
}

std::string OffsetText(long secondsEastOfUtc) {
    const long magnitude = std::labs(secondsEastOfUtc);
    std::string text = (secondsEastOfUtc < 0 ? "-" : "+") + Digits(static_cast<int>(magnitude / 3600), 2) + ":" +
                       Digits(static_cast<int>(magnitude / 60 % 60), 2);
    if (magnitude % 60 != 0) text += ":" + Digits(static_cast<int>(magnitude % 60), 2);
    return text;
}

std::optional<TimePoint> UtcTimeOf(std::string_view utcTime) {
    // 0123456789012345678901234
    // 2026-12-18T22:28:19.123Z
    if (utcTime.size() != 24 || utcTime[4] != '-' || utcTime[7] != '-' || utcTime[10] != 'T' || utcTime[13] != ':' ||
        utcTime[16] != ':' || utcTime[19] != '.' || utcTime[23] != 'Z') {
        return std::nullopt;
    }
    const auto year = NumberAt(utcTime, 0, 4);
    const auto month = NumberAt(utcTime, 5, 2);
    const auto day = NumberAt(utcTime, 8, 2);
    const auto hour = NumberAt(utcTime, 11, 2);
    const auto minute = NumberAt(utcTime, 14, 2);
    const auto second = NumberAt(utcTime, 17, 2);
    const auto millisecond = NumberAt(utcTime, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millisecond) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    return time_point_cast<system_clock::duration>(sys_days{date} + hours{*hour} + minutes{*minute} +
                                                   seconds{*second} + milliseconds{*millisecond});
}

std::string SpanText(std::chrono::milliseconds span) {
    const long long total = span.count() < 0 ? -span.count() : span.count();
    const long long hours = total / 3'600'000;
    const long long minutes = total / 60'000 % 60;
    const long long millis = total % 60'000;
    std::string text;
    if (hours > 0) text += std::to_string(hours) + " h ";
    if (hours > 0 || minutes > 0) text += std::to_string(minutes) + " min ";
    return text + std::to_string(millis / 1000) + "." + Digits(static_cast<int>(millis % 1000), 3) + " s";
}

std::string MomentText(const Stamp& stamp) {
    return stamp.utcTime + " (" + stamp.localTime + " " + stamp.utcOffset + " " + stamp.zone + ")";
}

}  // namespace kestrane::station_log::writer
