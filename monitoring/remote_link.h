// Remote operation on the publisher's thread, one MQTT v5 connection at a
// time: the probe that the broker keeps each account to its own name, the
// command subscription, each command read and checked before it is posted
// to the window's desk, the refusals' entries and every reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "monitoring/command_check.h"
#include "monitoring/handoff.h"
#include "monitoring/publisher.h"
#include "monitoring/remote_desk.h"
#include "monitoring/remote_messages.h"

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace kestrane::monitoring {

// How long the broker has to answer the probe.
inline constexpr std::chrono::seconds kProbeWait{5};

class RemoteLink {
public:
    // `address`: the broker as the problems name it.
    RemoteLink(const PublisherOptions& options, std::string address, std::shared_ptr<Publisher::Handoff> handoff);

    // A new connection on `client`: the probe goes out.
    void Connected(mosquitto* client);
    void Disconnected();
    // The broker's acknowledgement of a message; true when it was the probe's.
    bool Published(int messageId, int reasonCode);
    void Subscribed(int messageId, int grantedCount, const int* granted);
    void Arrived(const mosquitto_message& message, const mosquitto_property* properties);
    // Every loop while connected: the probe's time, the subscription, the
    // desk's answers and what the desk is shown.
    void Pump();

    // What the state says now, and whether that changed since last asked.
    RemoteControl Control() const;
    bool ControlChanged();

private:
    enum class Probe { kNone, kWaiting, kPassed, kFailed };
    void ProbeFailed(const std::string& why);
    void Refuse(const ArrivedCommand& arrived, const CommandRefusal& refusal);
    std::optional<std::uint64_t> NoteRefusal(const std::string& operatorName, const std::string& id,
                                             std::string_view reason);
    void Reply(const std::string& operatorName, const std::string& id, const RemoteAnswer& answer,
               const std::optional<std::string>& correlationData);
    void Post(RemoteRequest request, std::optional<std::string> correlationData);
    void ShowControl();
    std::string ProbeName() const;

    const Configuration configuration_;
    const std::string address_;
    std::shared_ptr<Publisher::Handoff> handoff_;
    EntryNote note_;
    CommandCheck check_;
    RefusalPace pace_;
    mosquitto* client_ = nullptr;
    std::uint64_t connection_ = 0;  // counts connections, so that a late answer is known
    Probe probe_ = Probe::kNone;
    int probeId_ = -1;
    std::chrono::steady_clock::time_point probeDue_;
    bool saidRefused_ = false;  // said once, until a probe passes
    int subscribeId_ = -1;
    bool subscribed_ = false;
    // Copied from the handoff each loop.
    RemoteDesk* desk_ = nullptr;
    bool stopped_ = false;
    PanelState state_;
    SystemTime stateTime_;
    std::optional<RemoteControl> shown_;             // what the desk was shown last
    RemoteControl published_ = RemoteControl::kOff;  // what ControlChanged last said
};

}  // namespace kestrane::monitoring
