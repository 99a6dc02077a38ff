// Publishes the panel's state and the station log's entries to the site's
// MQTT broker, from a thread of its own. The callers (the window's thread,
// the station log's writer) only copy what they tell into a queue; the
// publisher connects, backs off (1 s, 2 s, 4 s ... 60 s) and says each
// problem once, and the panel never waits for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "monitoring/configuration.h"
#include "monitoring/messages.h"
#include "monitoring/outbox.h"
#include "monitoring/remote_desk.h"
#include "station_log/record/entry.h"

namespace kestrane::monitoring {

// Writes a station-log entry of the publisher's own (a refused remote
// command) on the publisher's thread: the sequence it was given, if any.
using EntryNote = std::function<std::optional<std::uint64_t>(std::string_view event, std::string details)>;

struct PublisherOptions {
    Configuration configuration;
    std::optional<std::string> password;  // from the password-file
    // The station log's folder: the outbox, and where the acknowledged sequence is kept.
    std::filesystem::path logFolder;
    EntryReader entriesAfter;
    // Told each problem once, one line starting "monitoring: " (on the
    // publisher's thread; never after Stop has returned).
    std::function<void(const std::string& line)> problem;
    EntryNote note;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
    std::size_t window = 20;  // unacknowledged entries at most
};

class Publisher {
public:
    explicit Publisher(PublisherOptions options);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Any thread; returns at once.
    void StateChanged(const PanelState& state);
    void EntryWritten(const station_log::record::Entry& entry);
    // Remote operation, when configured: the desk commands are posted to
    // (nothing is subscribed before), and the local operator's stop.
    void ServeRemote(RemoteDesk& desk);
    void StopRemote(bool stopped);

    // Says "offline" and disconnects; returns within a few seconds whatever
    // the broker or the network does.
    void Stop();

    struct Handoff;

private:
    std::shared_ptr<Handoff> handoff_;
    RemoteControlView configured_;  // the configuration's, before any connection
    bool remoteConfigured_ = false;
    std::thread thread_;
};

}  // namespace kestrane::monitoring
