// An entry's times on Windows: the zone's rules for the year (dynamic
// daylight-saving rules included), its standard or daylight name, and the
// offset the local time has from UTC at that moment.
#include <windows.h>

#include "common/time_text.h"
#include "os/wide_text_win32.h"
#include "station_log/writer/log_times.h"
#include "station_log/writer/station_log.h"

namespace kestrane::station_log::writer {
namespace {

// FILETIME counts 100 ns from 1601-01-01; the system clock from 1970.
constexpr long long kMillisecondsFrom1601To1970 = 11'644'473'600'000LL;

ULONGLONG TicksOf(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

TIME_ZONE_INFORMATION ZoneOfYear(const DYNAMIC_TIME_ZONE_INFORMATION& dynamic, WORD year) {
    TIME_ZONE_INFORMATION zone{};
    if (!GetTimeZoneInformationForYear(year, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&dynamic), &zone)) {
        GetTimeZoneInformation(&zone);
    }
    return zone;
}

}  // namespace

Stamp StampOf(TimePoint moment) {
    using namespace std::chrono;
    const long long since1970 = floor<milliseconds>(moment).time_since_epoch().count();
    const long long since1601 = since1970 + kMillisecondsFrom1601To1970;
    const int millisecond = static_cast<int>(((since1970 % 1000) + 1000) % 1000);
    const ULONGLONG ticks = since1601 > 0 ? static_cast<ULONGLONG>(since1601 - millisecond) * 10'000 : 0;
    const FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&file, &utc);

    DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
    GetDynamicTimeZoneInformation(&dynamic);
    TIME_ZONE_INFORMATION zone = ZoneOfYear(dynamic, utc.wYear);
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) local = utc;
    // Around New Year the local year's rules are the ones that apply.
    if (local.wYear != utc.wYear) {
        zone = ZoneOfYear(dynamic, local.wYear);
        if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) local = utc;
    }
    const long offset =
        static_cast<long>((static_cast<long long>(TicksOf(local)) - static_cast<long long>(TicksOf(utc))) / 10'000'000);
    const bool hasDaylight = zone.DaylightDate.wMonth != 0 && zone.DaylightBias != zone.StandardBias;
    const bool daylight = hasDaylight && offset == -60L * (zone.Bias + zone.DaylightBias);

    Stamp stamp;
    stamp.utcTime = common::UtcText(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, millisecond);
    stamp.utcYear = utc.wYear;
    stamp.utcMonth = utc.wMonth;
    stamp.localTime = common::LocalText(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                        local.wSecond, millisecond);
    stamp.utcOffset = common::OffsetText(offset);
    stamp.zone = os::Utf8(daylight ? zone.DaylightName : zone.StandardName);
    stamp.daylightSaving = daylight ? "daylight" : "standard";
    return stamp;
}

}  // namespace kestrane::station_log::writer
