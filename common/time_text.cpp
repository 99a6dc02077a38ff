/*
 * Writes moments and zone offsets as fixed-layout text and reads the UTC form back. The writers
 * pad their fields through Digits; the UTC text is the local layout with its separator replaced
 * and a Z added, and a moment is first split into calendar fields. ParseUtcText checks the layout,
 * then the digits, then the ranges, before it builds a moment.
 */
#include "common/time_text.h"

#include <cstdlib>

namespace kestrane::common {
namespace {

// The digits at text[at, at + width) as a number; nullopt if any is not one.
std::optional<int> DigitsAt(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    for (const char digit : text.substr(at, width)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

}  // namespace

std::string Digits(int value, int width) {
    std::string text = std::to_string(value < 0 ? -value : value);
    // The sizes are compared before subtracting, so the unsigned difference can't wrap and longer
    // text is left uncut: 12345 in width 4 stays 12345.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

std::string LocalText(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2) + " " + Digits(hour, 2) + ":" +
           Digits(minute, 2) + ":" + Digits(second, 2) + "." + Digits(millisecond, 3);
}

std::string UtcText(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::string text = LocalText(year, month, day, hour, minute, second, millisecond);
    // Counted from the end because a year may take more than four characters; the twelve
    // characters of the time follow the space.
    text[text.size() - 13] = 'T';  // between the date and "HH:MM:SS.mmm"
    return text + "Z";
}

std::string UtcText(UtcMilliseconds moment) {
    using namespace std::chrono;
    // floor goes to the earlier day even before 1970, so the time of day is never negative: -1 ms
    // gives 1969-12-31 and 23:59:59.999.
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{moment - day};
    return UtcText(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                   static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
                   static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                   static_cast<int>(time.subseconds().count()));
}

std::string OffsetText(long secondsEastOfUtc) {
    const long magnitude = std::labs(secondsEastOfUtc);
    // The sign comes from the input, not from the hours, so -1800 gives "-00:30" although its
    // hours are 0.
    std::string text = (secondsEastOfUtc < 0 ? "-" : "+") + Digits(static_cast<int>(magnitude / 3600), 2) + ":" +
                       Digits(static_cast<int>(magnitude / 60 % 60), 2);
    if (magnitude % 60 != 0) text += ":" + Digits(static_cast<int>(magnitude % 60), 2);
    return text;
}

std::optional<UtcMilliseconds> ParseUtcText(std::string_view text) {
    // 0123456789012345678901234
    // 2026-12-18T22:28:19.123Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    const auto year = DigitsAt(text, 0, 4);
    const auto month = DigitsAt(text, 5, 2);
    const auto day = DigitsAt(text, 8, 2);
    const auto hour = DigitsAt(text, 11, 2);
    const auto minute = DigitsAt(text, 14, 2);
    const auto second = DigitsAt(text, 17, 2);
    const auto millisecond = DigitsAt(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millisecond) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    // A second of 60 carries over: 23:59:60.000 becomes 00:00:00.000 of the next day, so UtcText
    // won't give the same text back.
    return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} + milliseconds{*millisecond};
}

}  // namespace kestrane::common
