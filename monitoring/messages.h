// What the panel publishes: the topics of a site and the JSON of its
// messages.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "station_log/record/entry.h"

namespace kestrane::monitoring {

// What the transmitter was last told and what the panel shows; a part
// nothing told yet is null in the message.
struct PanelState {
    std::optional<bool> onAir;
    std::optional<int> channel;
    std::optional<bool> testBar;
    std::optional<int> fineTuning;
    bool linkOk = true;  // false once the module stopped answering the link poll
    std::string status;  // the status text, as shown
    bool emulator = false;
    std::string version;
    // RemoteControlName of what remote control is on this connection; set by the publisher.
    std::string remoteControl = "off";
    friend bool operator==(const PanelState&, const PanelState&) = default;
};

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

// kestrane/<site>/availability, .../state, .../events.
std::string AvailabilityTopic(std::string_view site);
std::string StateTopic(std::string_view site);
std::string EventsTopic(std::string_view site);

// `text` as a JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// "2026-12-18T22:28:19.123Z".
std::string UtcStamp(std::chrono::system_clock::time_point moment);

// {"on_air":true,"channel":46,...,"updated":"...","remote_control":"off"}
std::string StateMessage(const PanelState& state, std::chrono::system_clock::time_point updated);

// {"sequence":12,"local_time":"...",...,"chain":"..."}: the entry's fields
// as the log holds them, so that its chain value can be checked from the message.
std::string EntryMessage(const station_log::record::Entry& entry);

}  // namespace kestrane::monitoring
