/*
 * Turns text into moments and spans of UTC milliseconds, and moments back into the fixed written
 * form. ReadFields takes a date, and as much of a time as follows, off the front of the text and
 * notes the length of the unit named; ParseTimeArgument makes a span of that, through mktime for
 * local time. ParseUtcTime first tries the fixed form by position, then falls back to ReadFields.
 * Text that does not fit gives nullopt.
 */
#include "station_log/tool/time_arguments.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace kestrane::station_log::tool {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The digits at text[at, at + count) as a number.
std::optional<int> Number(std::string_view text, std::size_t at, std::size_t count) {
    // A success also tells the caller that the text reaches at least to at + count.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Date and clock as written, in no zone yet: AsUtc or LocalMoment decides what moment they are.
struct Fields {
    std::chrono::year_month_day date{};
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    milliseconds length{std::chrono::days(1)};  // how much of time the text names
};

// "YYYY-MM-DD", then `separator` and "HH:MM[:SS[.mmm]]"; the rest is left in text.
std::optional<Fields> ReadFields(std::string_view& text, char separator) {
    // Widths are fixed, so "2026-1-5" is refused: "1-" is not a two-digit month.
    const auto year = Number(text, 0, 4);
    const auto month = Number(text, 5, 2);
    const auto day = Number(text, 8, 2);
    // The day was read from indexes 8 and 9, so 4 and 7 exist once the first three tests have
    // passed.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    Fields fields;
    fields.date = std::chrono::year(*year) / std::chrono::month(static_cast<unsigned>(*month)) /
                  std::chrono::day(static_cast<unsigned>(*day));
    // Refuses dates the calendar lacks, such as 2026-02-30.
    if (!fields.date.ok()) return std::nullopt;
    // From here on offsets count from the separator: in "T14:30" the hour is at 1, the colon at 3,
    // the minute at 4.
    text.remove_prefix(10);
    // An unexpected character is no error here; it stays in text, and the callers refuse it by
    // testing what is left.
    if (text.empty() || text[0] != separator) return fields;
    const auto hour = Number(text, 1, 2);
    const auto minute = Number(text, 4, 2);
    if (!hour || !minute || text[3] != ':' || *hour > 23 || *minute > 59) return std::nullopt;
    fields.hour = *hour;
    fields.minute = *minute;
    fields.length = std::chrono::minutes(1);
    text.remove_prefix(6);
    if (text.empty() || text[0] != ':') return fields;
    const auto second = Number(text, 1, 2);
    if (!second || *second > 59) return std::nullopt;
    fields.second = *second;
    fields.length = seconds(1);
    text.remove_prefix(3);
    if (text.empty() || text[0] != '.') return fields;
    // Exactly three digits are read: ".1234Z" leaves "4Z", which the callers refuse.
    const auto millisecond = Number(text, 1, 3);
    if (!millisecond) return std::nullopt;
    fields.millisecond = *millisecond;
    fields.length = milliseconds(1);
    text.remove_prefix(4);
    return fields;
}

Milliseconds AsUtc(const Fields& fields) {
    return std::chrono::sys_days(fields.date) + std::chrono::hours(fields.hour) + std::chrono::minutes(fields.minute) +
           seconds(fields.second) + milliseconds(fields.millisecond);
}

// The moment a local date and time stands for, through mktime.
std::optional<Milliseconds> LocalMoment(const std::chrono::year_month_day& date, int hour, int minute, int second) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 2026-12-18 becomes 126, 11 and 18.
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime find out whether daylight saving time is in force; 0 would claim standard time
    // for summer dates too.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::time_point_cast<milliseconds>(std::chrono::system_clock::from_time_t(moment));
}

constexpr std::string_view kWrittenForm = "0000-00-00T00:00:00.000Z";

// The number of two digits at text[at].
int Two(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// A time in the writer's form, read at its fixed places.
std::optional<Milliseconds> WrittenUtcTime(std::string_view text) {
    // Has to come first, since Two checks neither the length nor the digits.
    if (!IsWrittenUtcTime(text)) return std::nullopt;
    Fields fields;
    fields.date = std::chrono::year(Two(text, 0) * 100 + Two(text, 2)) /
                  std::chrono::month(static_cast<unsigned>(Two(text, 5))) /
                  std::chrono::day(static_cast<unsigned>(Two(text, 8)));
    fields.hour = Two(text, 11);
    fields.minute = Two(text, 14);
    fields.second = Two(text, 17);
    fields.millisecond = Two(text, 20) * 10 + (text[22] - '0');
    return AsUtc(fields);
}

}  // namespace

// The character after the date chooses the zone: 'T' means UTC, anything else local time, so a
// bare date is a local day.
std::optional<TimeSpan> ParseTimeArgument(std::string_view text) {
    std::string_view rest = text;
    if (text.size() > 10 && text[10] == 'T') {
        const auto fields = ReadFields(rest, 'T');
        if (!fields || fields->length == std::chrono::days(1) || rest != "Z") return std::nullopt;
        const Milliseconds first = AsUtc(*fields);
        // The last millisecond is part of the span: "2026-12-18T14:30Z" runs from 14:30:00.000 to
        // 14:30:59.999.
        return TimeSpan{first, first + fields->length - milliseconds(1)};
    }
    const auto fields = ReadFields(rest, ' ');
    // The length test refuses a fraction of a second, which is taken in UTC only.
    if (!fields || !rest.empty() || fields->length < seconds(1)) return std::nullopt;
    const auto first = LocalMoment(fields->date, fields->hour, fields->minute, fields->second);
    if (!first) return std::nullopt;
    // The next day starts at local midnight, which DST may move.
    const std::chrono::year_month_day next{std::chrono::sys_days(fields->date) + std::chrono::days(1)};
    // A local day can last 23 or 25 hours when the clocks change, so its end is the moment of the
    // next midnight, not 24 hours after the first.
    const auto end =
        fields->length == std::chrono::days(1) ? LocalMoment(next, 0, 0, 0) : std::optional(*first + fields->length);
    if (!end) return std::nullopt;
    return TimeSpan{*first, *end - milliseconds(1)};
}

bool IsWrittenUtcTime(std::string_view text) {
    // The fixed indexes below rely on this length.
    if (text.size() != kWrittenForm.size()) return false;
    for (const std::size_t at : {4, 7, 10, 13, 16, 19, 23}) {
        if (text[at] != kWrittenForm[at]) return false;
    }
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22}) {
        // A character below '0' gives a negative number that the cast turns into a large one ('/'
        // becomes 255), so one comparison covers both sides.
        if (static_cast<unsigned char>(text[at] - '0') > 9) return false;
    }
    const int month = Two(text, 5);
    const int day = Two(text, 8);
    if (month < 1 || month > 12 || day < 1 || Two(text, 11) > 23 || Two(text, 14) > 59 || Two(text, 17) > 59) {
        return false;
    }
    // Asks the calendar for the month's last day, so 2028-02-29 passes and 2026-02-29 does not.
    // The month must already be known to be 1 to 12.
    const std::chrono::year_month_day_last last{std::chrono::year(Two(text, 0) * 100 + Two(text, 2)) /
                                                std::chrono::month(static_cast<unsigned>(month)) / std::chrono::last};
    return static_cast<unsigned>(day) <= static_cast<unsigned>(last.day());
}

std::optional<std::string> WrittenUtcText(Milliseconds time) {
    // floor goes to the earlier day before 1970 too, so the time of day is never negative: one
    // millisecond before the epoch is 23:59:59.999 on 1969-12-31.
    const auto days = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{days};
    const int year = static_cast<int>(date.year());
    // A sign or a fifth digit would break the fixed width, and with it the ordering as text.
    if (year < 0 || year > 9999) return std::nullopt;
    const std::chrono::hh_mm_ss clock{time - days};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<Milliseconds> ParseUtcTime(std::string_view text) {
    if (const auto written = WrittenUtcTime(text)) return written;
    std::string_view rest = text;
    const auto fields = ReadFields(rest, 'T');
    // Seconds are required here, unlike in ParseTimeArgument: "2026-12-18T22:28Z" is refused.
    if (!fields || fields->length > seconds(1) || rest != "Z") return std::nullopt;
    return AsUtc(*fields);
}

}  // namespace kestrane::station_log::tool
