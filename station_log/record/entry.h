// One entry of the station log, as it stands in a month file: every field is
// text, in the order of kFieldNames, which is also the files' header row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrane::station_log::record {

struct Entry {
    std::uint64_t sequence = 0;  // 1, 2, 3 ... across all month files; never repeats or goes back
    std::string localTime;       // "2026-12-18 23:28:19.123", the local time of the host
    std::string utcOffset;       // "+01:00"
    std::string zone;            // the zone's abbreviation, "CET", "CEST", "EST"
    std::string daylightSaving;  // "standard" or "daylight"
    std::string utcTime;         // "2026-12-18T22:28:19.123Z"
    std::string host;
    std::string user;
    std::string event;    // one of the kEvent... names
    std::string details;  // free text, UTF-8
    std::string bytes;    // the serial bytes sent for the event, decimal, in order, space-separated: "147 131 82"
    std::string chain;    // SHA-256, 64 lower-case hex digits, over the previous chain value and this entry
};

inline constexpr std::array<std::string_view, 12> kFieldNames = {
    "sequence", "local_time", "utc_offset", "zone",    "daylight_saving", "utc_time",
    "host",     "user",       "event",      "details", "bytes",           "chain"};

// The events. Each names one thing that happened; details say the rest.
inline constexpr std::string_view kEventPanelStarted = "panel started";
inline constexpr std::string_view kEventPanelClosed = "panel closed";
inline constexpr std::string_view kEventModuleLibraryFailed = "module library failed";
inline constexpr std::string_view kEventOnAir = "on air";
inline constexpr std::string_view kEventOffAir = "off air";
inline constexpr std::string_view kEventChannelChanged = "channel changed";
inline constexpr std::string_view kEventTestBarOn = "test bar on";
inline constexpr std::string_view kEventTestBarOff = "test bar off";
inline constexpr std::string_view kEventFineTuningSet = "fine tuning set";
inline constexpr std::string_view kEventLinkLost = "link lost";
inline constexpr std::string_view kEventLinkBack = "link back";
// The stored channel's read failed, so nothing was applied; told once until a read succeeds.
inline constexpr std::string_view kEventChannelUnread = "stored channel unread";
// A control clicked while "ERROR" is shown, which did nothing; told once per control per loss.
inline constexpr std::string_view kEventClickRefused = "click refused";
inline constexpr std::string_view kEventOperatorNote = "operator note";
// Site monitoring could not publish (a refused login, a certificate that does
// not verify, a bad configuration line); details: the problem's line.
inline constexpr std::string_view kEventMonitoringProblem = "monitoring problem";
// Remote operation through site monitoring: a command refused (with the
// operator, its id and the reason), and the local operator's stop and resume.
inline constexpr std::string_view kEventRemoteCommandRefused = "remote command refused";
// A remote command about to run, written before its first byte goes out.
inline constexpr std::string_view kEventRemoteCommandTaken = "remote command taken";
inline constexpr std::string_view kEventRemoteCommandsStopped = "remote commands stopped";
inline constexpr std::string_view kEventRemoteCommandsResumed = "remote commands resumed";
// Kept by the log itself.
inline constexpr std::string_view kEventTornLineFound = "torn line found";
inline constexpr std::string_view kEventLogGap = "log gap";
inline constexpr std::string_view kEventClockStepped = "clock stepped back";
// The log ends below what site monitoring published: the entry passes over those sequences.
inline constexpr std::string_view kEventLogCutBack = "log cut back";

// The chain value before the first entry of a log.
inline constexpr std::string_view kFirstChain = "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace kestrane::station_log::record
