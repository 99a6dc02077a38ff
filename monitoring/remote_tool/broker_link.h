// kestrane-remote's one connection to the site's broker: MQTT v5 on
// libmosquitto, clean start and no session kept, driven by its own calls
// (no thread of libmosquitto's), so each step waits only until its deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitoring/configuration.h"

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace kestrane::monitoring::remote_tool {

using Deadline = std::chrono::steady_clock::time_point;

// `bytes` bytes of the system's random source as hex digits; nullopt when
// it cannot be read.
std::optional<std::string> RandomHex(std::size_t bytes);

// Nothing was sent: the broker could not be reached, or refused the login.
struct NotSent : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Arrival {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::optional<std::string> correlationData;
};

// A v5 publication with the properties a command carries.
struct Publication {
    std::string topic;
    std::string payload;
    std::uint32_t expirySeconds = 0;
    std::string responseTopic;
    std::string correlationData;
};

class BrokerLink {
public:
    // The password is handed to the broker only.
    BrokerLink(const Configuration& configuration, std::optional<std::string> password);
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    // Connected and acknowledged, or throws NotSent.
    void Connect(Deadline deadline);
    // The topics subscribed (QoS 1), their retained messages queued before
    // this returns; throws NotSent when the broker does not grant them.
    void Subscribe(const std::vector<std::string>& topics, Deadline deadline);
    // Published at QoS 1, never retained; empty once the broker acknowledged
    // it, else the broker's reason ("not authorized"). Throws NotSent when
    // the connection went before.
    std::string Publish(const Publication& publication, Deadline deadline);
    // The next message that arrived, waiting until the deadline; nullopt at
    // the deadline or when the connection is lost (Lost()).
    std::optional<Arrival> Next(Deadline deadline);
    bool Lost() const { return lost_; }
    // "mqtts://host:port".
    std::string Address() const;

private:
    void Loop(Deadline deadline);
    [[noreturn]] void Fail(const std::string& what, int rc);

    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* properties);
    static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property* properties);
    static void OnSubscribe(mosquitto*, void* self, int messageId, int count, const int* granted,
                            const mosquitto_property* properties);
    static void OnPublish(mosquitto*, void* self, int messageId, int reason, const mosquitto_property* properties);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                          const mosquitto_property* properties);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    Configuration configuration_;
    mosquitto* client_ = nullptr;
    bool connected_ = false;
    bool lost_ = false;
    std::optional<int> connectReason_;
    std::optional<int> subscribed_;  // the message id answered
    std::vector<int> granted_;
    std::optional<int> published_;
    int publishReason_ = 0;
    std::string tlsReason_;
    std::deque<Arrival> arrivals_;
};

}  // namespace kestrane::monitoring::remote_tool
