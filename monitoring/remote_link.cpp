/*
 * Carries a broker connection from the probe to the subscription, then commands and their replies,
 * as a small state machine driven by callbacks and a regular Pump. Connected starts the probe,
 * Published or a timeout settles it, and Pump subscribes once it has passed. Arrived turns a
 * message into a request posted to the desk or into a refusal answered at once. The desk's answers
 * return through the handoff's queue, which Pump empties. The link's own members have no lock, so
 * its methods belong on one thread; the queue is shared under the handoff's mutex.
 */
#include "monitoring/remote_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

#include "common/escaped_text.h"
#include "monitoring/mqtt_client.h"
#include "station_log/record/entry.h"
#include "station_log/recorder/remote_entries.h"

namespace kestrane::monitoring {
namespace {

using common::ShownValue;

// The probe's message lives no longer than this, should a broker take it.
constexpr std::uint32_t kProbeExpirySeconds = 1;
// A payload no reading takes for a command.
constexpr std::string_view kProbePayload = "probe: not a command";

}  // namespace

RemoteLink::RemoteLink(const PublisherOptions& options, std::string address,
                       std::shared_ptr<Publisher::Handoff> handoff)
    : configuration_(options.configuration),
      address_(std::move(address)),
      handoff_(std::move(handoff)),
      note_(options.note),
      check_(options.configuration.operators, std::chrono::seconds(options.configuration.commandMaxAge)) {}

// Draws a number from 0 to 999999999 and draws again on a clash, since a probe under the account's
// own name or a listed operator's would prove nothing about a foreign name.
std::string RemoteLink::ProbeName() const {
    static std::mt19937_64 random(std::random_device{}());
    const auto& operators = configuration_.operators;
    for (;;) {
        const std::string name = "kestrane-probe-" + std::to_string(random() % 1000000000);
        if (name != configuration_.username && std::find(operators.begin(), operators.end(), name) == operators.end())
            return name;
    }
}

// The probe, with the panel's own account, under a name that is neither its
// own nor a listed operator's: a broker that takes it would take a command
// under an operator's name from any account.
void RemoteLink::Connected(mosquitto* client) {
    // Everything from the last connection is reset before the probe goes out. The new connection
    // number makes answers still pending for the old one fail the comparison in Pump.
    client_ = client;
    ++connection_;
    subscribed_ = false;
    subscribeId_ = -1;
    probe_ = Probe::kWaiting;
    probeDue_ = std::chrono::steady_clock::now() + kProbeWait;
    Properties properties;
    mosquitto_property_add_int32(&properties.list, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, kProbeExpirySeconds);
    const std::string topic = CommandTopic(configuration_.site, ProbeName());
    // Sent at QoS 1, because the verdict is the reason code in the broker's acknowledgement, which
    // Published matches by probeId_.
    if (mosquitto_publish_v5(client_, &probeId_, topic.c_str(), static_cast<int>(kProbePayload.size()),
                             kProbePayload.data(), 1, false, properties.list) != MOSQ_ERR_SUCCESS) {
        probeId_ = -1;  // the connection went; the next one probes again
    }
}

void RemoteLink::Disconnected() {
    // client_ is cleared so that Reply and Arrived do nothing until the next Connected.
    // saidRefused_ is kept, so a broker that fails the probe on every reconnection is reported
    // once.
    client_ = nullptr;
    probe_ = Probe::kNone;
    subscribed_ = false;
    probeId_ = subscribeId_ = -1;
    ShowControl();
}

bool RemoteLink::Published(int messageId, int reasonCode) {
    if (messageId != probeId_ || probe_ != Probe::kWaiting) return false;
    // Only an explicit "not authorized" passes. Any other code, success included, means the broker
    // did not refuse the foreign name, and the probe fails.
    if (reasonCode == MQTT_RC_NOT_AUTHORIZED) {
        probe_ = Probe::kPassed;
        saidRefused_ = false;
        return true;
    }
    ProbeFailed("lets the account '" + ShownValue(configuration_.username) +
                "' publish under another operator's name (it answered a command under a name not its own with \"" +
                std::string(mosquitto_reason_string(reasonCode)) + "\")");
    return true;
}

void RemoteLink::ProbeFailed(const std::string& why) {
    // The failed state is set even when the problem has been said already; it lasts until the
    // connection ends, and Pump does not subscribe meanwhile.
    probe_ = Probe::kFailed;
    if (saidRefused_) return;
    saidRefused_ = true;
    handoff_->Say("monitoring: the broker at " + address_ + " " + why +
                  ": remote commands are refused; give the broker an access file with "
                  "'pattern write kestrane/+/command/%u'");
}

void RemoteLink::Subscribed(int messageId, int grantedCount, const int* granted) {
    if (messageId != subscribeId_) return;
    // One topic was asked for, so one result is expected; in MQTT v5 codes from 0x80 up are
    // failures, and lower ones are the granted QoS. After a refusal subscribeId_ stays set, so
    // Pump does not ask again on this connection.
    subscribed_ = grantedCount == 1 && granted[0] < 0x80;
    if (!subscribed_) {
        handoff_->Say("monitoring: the broker at " + address_ + " refused the account '" +
                      ShownValue(configuration_.username) + "' the subscription to " +
                      CommandSubscription(configuration_.site) + ": no remote command can arrive");
    }
}

void RemoteLink::Pump() {
    // Silence counts as failure. An acknowledgement that comes after this finds the probe no
    // longer waiting and changes nothing.
    if (probe_ == Probe::kWaiting && std::chrono::steady_clock::now() > probeDue_) {
        ProbeFailed("did not answer within " + std::to_string(kProbeWait.count()) + " s whether the account '" +
                    ShownValue(configuration_.username) + "' may publish under another operator's name");
    }
    std::vector<DeskAnswer> answers;
    {
        // The lock covers only the copying and the swap; subscribing, noting and replying happen
        // after it, so the window's thread is not held up by them.
        const std::lock_guard lock(handoff_->mutex);
        desk_ = handoff_->desk;
        stopped_ = handoff_->remoteStopped;
        answers.swap(handoff_->answers);
        // The state the answers were given in: told before them, on the window's thread.
        if (handoff_->state) state_ = *handoff_->state;
        stateTime_ = handoff_->stateTime;
    }
    // Set after the copy, which would overwrite it, and from the stopped_ just read, so the
    // replies below carry the current word.
    state_.remoteControl = RemoteControlName(Control());
    if (client_ && probe_ == Probe::kPassed && desk_ && subscribeId_ < 0) {
        const std::string subscription = CommandSubscription(configuration_.site);
        // No-local: the panel's own probe is not read back; retain as
        // published: a retained command is seen as one and refused.
        if (mosquitto_subscribe_v5(client_, &subscribeId_, subscription.c_str(), 1,
                                   MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_RETAIN_AS_PUBLISHED,
                                   nullptr) != MOSQ_ERR_SUCCESS) {
            // A negative id lets the next Pump try again.
            subscribeId_ = -1;
        }
    }
    for (DeskAnswer& answer : answers) {
        // A refusal by the desk gets its entry here, even when the connection has gone; other
        // results keep the sequence the desk gave.
        if (answer.answer.result == RemoteResult::kRefused)
            answer.answer.sequence = NoteRefusal(answer.operatorName, answer.commandId, answer.answer.reason);
        // Nothing is sent late: an answer to a command of a connection gone has its entry only.
        if (answer.connection == connection_ && client_)
            Reply(answer.operatorName, answer.commandId, answer.answer, answer.correlationData);
    }
    ShowControl();
}

RemoteControl RemoteLink::Control() const {
    // The order decides which word wins: a failed probe outranks the local stop, and the stop
    // outranks an accepted connection. While the probe waits or the subscription is unconfirmed,
    // the answer is "off".
    if (probe_ == Probe::kFailed) return RemoteControl::kRefused;
    if (stopped_) return RemoteControl::kStopped;
    if (probe_ == Probe::kPassed && subscribed_) return RemoteControl::kAccepted;
    return RemoteControl::kOff;
}

bool RemoteLink::ControlChanged() {
    const RemoteControl now = Control();
    // Asking also stores the new value, so a change is reported true once and the next call
    // returns false.
    return std::exchange(published_, now) != now;
}

void RemoteLink::ShowControl() {
    const RemoteControl now = Control();
    // With no desk yet, shown_ stays as it was, so the first Pump that finds one shows the view.
    // shown_ starts empty, which makes even an initial kOff count as new.
    if (!desk_ || shown_ == now) return;
    shown_ = now;
    desk_->Show({now, BrokerText(configuration_.broker), configuration_.operators});
}

void RemoteLink::Arrived(const mosquitto_message& message, const mosquitto_property* properties) {
    const std::optional<std::string> operatorName = OperatorOfCommandTopic(configuration_.site, message.topic);
    if (!operatorName || !client_) return;
    ArrivedCommand arrived;
    arrived.operatorName = *operatorName;
    // The payload is copied by its length, as it may hold NUL bytes and belongs to the library
    // only for the callback.
    arrived.payload.assign(static_cast<const char*>(message.payload), static_cast<std::size_t>(message.payloadlen));
    arrived.retained = message.retain;
    std::uint32_t expiry = 0;
    // Without the property expirySeconds stays empty, which ReadCommand refuses just as it does a
    // zero.
    if (mosquitto_property_read_int32(properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, &expiry, false))
        arrived.expirySeconds = expiry;
    arrived.responseTopic = StringProperty(properties, MQTT_PROP_RESPONSE_TOPIC);
    arrived.correlationData = BinaryProperty(properties, MQTT_PROP_CORRELATION_DATA);
    arrived.arrived = std::chrono::system_clock::now();

    // Post uses desk_ without testing it, so Check has to return a refusal whenever this second
    // argument is true. Both values are those of the last Pump.
    auto checked = check_.Check(arrived, stopped_ || !desk_);
    if (auto* refusal = std::get_if<CommandRefusal>(&checked)) return Refuse(arrived, *refusal);
    Post(std::move(std::get<RemoteRequest>(checked)), std::move(arrived.correlationData));
}

// The answer comes on the window's thread: it is only handed over here.
void RemoteLink::Post(RemoteRequest request, std::optional<std::string> correlationData) {
    // The name and id are copied before the request is moved away, along with the connection
    // number that Pump compares later.
    DeskAnswer pending{connection_, request.operatorName, request.commandId, std::move(correlationData), {}};
    // The callback holds the handoff by shared pointer and not the link, so it can still run after
    // the link is gone.
    desk_->Post(std::move(request), [handoff = handoff_, pending = std::move(pending)](const RemoteAnswer& answer) {
        {
            const std::lock_guard lock(handoff->mutex);
            handoff->answers.push_back(pending);
            handoff->answers.back().answer = answer;
        }
        // Woken after the lock is released, so the loop does not wake only to wait for the mutex.
        handoff->WakeLoop();
    });
}

void RemoteLink::Refuse(const ArrivedCommand& arrived, const CommandRefusal& refusal) {
    // The entry is written before the reply, because the reply carries the entry's sequence.
    RemoteAnswer answer{RemoteResult::kRefused, refusal.reason, std::nullopt};
    answer.sequence = NoteRefusal(arrived.operatorName, refusal.id, refusal.reason);
    Reply(arrived.operatorName, refusal.id, answer, arrived.correlationData);
}

std::optional<std::uint64_t> RemoteLink::NoteRefusal(const std::string& operatorName, const std::string& id,
                                                     std::string_view reason) {
    // The pace limits entries, not replies: a refusal without a turn returns no sequence and is
    // still answered. The entry that is written carries the number of those passed over since the
    // last one.
    const RefusalPace::Turn turn = pace_.Next(operatorName, std::chrono::steady_clock::now());
    if (!turn.entry || !note_) return std::nullopt;
    return note_(station_log::record::kEventRemoteCommandRefused,
                 station_log::recorder::RefusalDetails(operatorName, id, reason, turn.unrecorded));
}

// Always on the operator's own reply topic: a response topic that names it
// is the same, and any other is not where the panel publishes.
void RemoteLink::Reply(const std::string& operatorName, const std::string& id, const RemoteAnswer& answer,
                       const std::optional<std::string>& correlationData) {
    if (!client_) return;
    const std::string topic = ReplyTopic(configuration_.site, operatorName);
    const std::string message = ReplyMessage(id, answer, state_, stateTime_);
    Properties properties;
    // The correlation data goes back unchanged so that the sender can match the reply to its
    // command.
    if (correlationData) {
        mosquitto_property_add_binary(&properties.list, MQTT_PROP_CORRELATION_DATA, correlationData->data(),
                                      static_cast<std::uint16_t>(correlationData->size()));
    }
    mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(message.size()), message.data(), 1, false,
                         properties.list);
}

}  // namespace kestrane::monitoring
