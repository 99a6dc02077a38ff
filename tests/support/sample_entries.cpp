/*
 * Builds log entries from fixed text rather than the clock, so a test gets the same entry on every
 * run. Both builders hand matching local and UTC times to one helper, which sets the zone, host
 * and user.
 */
#include "tests/support/sample_entries.h"

#include <cstdio>
#include <utility>

namespace kestrane::testing {

using station_log::record::Entry;

namespace {

// Relies on the caller to pass times exactly one hour apart, since the offset stays +01:00
// whatever the date.
Entry InWinter(std::string localTime, std::string utcTime, std::string event, std::string details, std::string bytes) {
    Entry entry;
    entry.localTime = std::move(localTime);
    entry.utcOffset = "+01:00";
    entry.zone = "CET";
    entry.daylightSaving = "standard";
    entry.utcTime = std::move(utcTime);
    entry.host = kSampleHost;
    entry.user = kSampleUser;
    entry.event = std::move(event);
    entry.details = std::move(details);
    entry.bytes = std::move(bytes);
    return entry;
}

}  // namespace

Entry SampleEntry(std::uint64_t sequence, std::string event, std::string details, std::string bytes) {
    Entry entry = InWinter("2026-12-18 23:28:19.123", "2026-12-18T22:28:19.123Z", std::move(event), std::move(details),
                           std::move(bytes));
    entry.sequence = sequence;
    return entry;
}

// Second 5 on 2026-12-18 gives 2026-12-18 12:00:05.250 and 2026-12-18T11:00:05.250Z; near midday
// both times share one date.
Entry SampleEntryOn(int year, int month, int day, int second, std::string event, std::string details,
                    std::string bytes) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    char utc[16];
    std::snprintf(utc, sizeof utc, "11:00:%02d.250", second);
    char local[16];
    std::snprintf(local, sizeof local, "12:00:%02d.250", second);
    return InWinter(std::string(date) + " " + local, std::string(date) + "T" + utc + "Z", std::move(event),
                    std::move(details), std::move(bytes));
}

}  // namespace kestrane::testing
