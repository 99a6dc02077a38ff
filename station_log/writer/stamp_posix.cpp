// An entry's times on POSIX: localtime_r in the zone TZ names (or the
// system's), with the zone's offset, abbreviation and daylight flag.
#include <time.h>

#include "common/time_text.h"
#include "station_log/writer/log_times.h"
#include "station_log/writer/station_log.h"

namespace kestrane::station_log::writer {

Stamp StampOf(TimePoint moment) {
    using namespace std::chrono;
    const auto whole = floor<seconds>(moment);
    const int millisecond = static_cast<int>(duration_cast<milliseconds>(moment - whole).count());
    const time_t secondsSinceEpoch = static_cast<time_t>(whole.time_since_epoch().count());

    // A zone changed while the panel runs (TZ) applies from the next entry.
    tzset();
    tm utc{};
    tm local{};
    Stamp stamp;
    if (gmtime_r(&secondsSinceEpoch, &utc) == nullptr) return stamp;
    stamp.utcTime = common::UtcText(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                    utc.tm_sec, millisecond);
    stamp.utcYear = utc.tm_year + 1900;
    stamp.utcMonth = utc.tm_mon + 1;
    if (localtime_r(&secondsSinceEpoch, &local) == nullptr) local = utc;
    stamp.localTime = common::LocalText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                        local.tm_min, local.tm_sec, millisecond);
    stamp.utcOffset = common::OffsetText(local.tm_gmtoff);
    stamp.zone = local.tm_zone != nullptr ? local.tm_zone : "";
    stamp.daylightSaving = local.tm_isdst > 0 ? "daylight" : "standard";
    return stamp;
}

}  // namespace kestrane::station_log::writer
