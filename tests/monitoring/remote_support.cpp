/*
 * Plays the two ends around the panel in the remote tests: an operator as a real MQTT 5 client,
 * and a desk that records what it is given and answers by a script. The operator's callbacks run
 * on the library's network thread, the desk's script on a thread of its own. Both leave their
 * results in lists under a mutex and signal a condition variable, on which the waiting calls of
 * the test thread sleep with a time limit. The lists of replies, posted requests and views only
 * grow, so a test reads the whole history.
 */
#include "tests/monitoring/remote_support.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "monitoring/mqtt_client.h"

namespace kestrane::monitoring::testing {
namespace {

using monitoring::Properties;

// The random number keeps connections of the same user apart: a broker drops the older connection
// when a second one comes with the same client id.
std::string ClientId(const std::string& user) {
    static std::mt19937 random(std::random_device{}());
    return "operator-" + user + "-" + std::to_string(random());
}

}  // namespace

// Returns only after the broker has answered the subscription to the reply topic, so a command
// sent afterwards cannot be answered before the operator listens. The callbacks are set before the
// network thread starts, and get this object back as their self pointer.
RemoteOperator::RemoteOperator(int port, const std::string& user, const std::string& password,
                               const std::string& replies)
    : replies_(replies) {
    mosquitto_lib_init();
    client_ = mosquitto_new(ClientId(user).c_str(), true, this);
    // Must be set before connecting: expiry, response topic, correlation data and the reason code
    // of an acknowledgement exist only in version 5.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    mosquitto_connect_v5_callback_set(client_, OnConnect);
    mosquitto_subscribe_v5_callback_set(client_, OnSubscribe);
    mosquitto_disconnect_v5_callback_set(client_, OnDisconnect);
    mosquitto_publish_v5_callback_set(client_, OnPublish);
    mosquitto_message_v5_callback_set(client_, OnMessage);
    // Tries again after one second without growing delays, so the operator is soon back when a
    // test restarts the broker.
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (mosquitto_connect(client_, "127.0.0.1", port, 5) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the operator cannot connect");
    mosquitto_loop_start(client_);
    if (!WaitForSubscribed()) throw std::runtime_error("the operator was not subscribed");
}

// The order matters: the disconnect lets the network thread end, the stop without force waits for
// it, and only then may the client it uses be freed.
RemoteOperator::~RemoteOperator() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

void RemoteOperator::OnConnect(mosquitto* client, void* self, int rc, int, const mosquitto_property*) {
    auto& remote = *static_cast<RemoteOperator*>(self);
    // Subscribing here and not in the constructor renews the subscription after a reconnect, as a
    // clean session keeps none.
    if (rc == 0) mosquitto_subscribe(client, nullptr, remote.replies_.c_str(), 1);
}

void RemoteOperator::OnSubscribe(mosquitto*, void* self, int, int, const int*, const mosquitto_property*) {
    auto& remote = *static_cast<RemoteOperator*>(self);
    {
        const std::lock_guard lock(remote.mutex_);
        remote.subscribed_ = true;
    }
    remote.changed_.notify_all();
}

void RemoteOperator::OnDisconnect(mosquitto*, void* self, int, const mosquitto_property*) {
    auto& remote = *static_cast<RemoteOperator*>(self);
    const std::lock_guard lock(remote.mutex_);
    // Nobody is notified, as no wait is for the loss; WaitForSubscribed now waits for the next
    // subscription.
    remote.subscribed_ = false;
}

// At QoS 1 this comes with the broker's acknowledgement, whose reason code tells a refusal, such
// as 0x87, from success. The pair is stored because it may arrive before Publish begins to wait.
void RemoteOperator::OnPublish(mosquitto*, void* self, int messageId, int reasonCode, const mosquitto_property*) {
    auto& remote = *static_cast<RemoteOperator*>(self);
    {
        const std::lock_guard lock(remote.mutex_);
        remote.acknowledged_.emplace_back(messageId, reasonCode);
    }
    remote.changed_.notify_all();
}

void RemoteOperator::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                               const mosquitto_property* properties) {
    auto& remote = *static_cast<RemoteOperator*>(self);
    // Copied, since the library frees the message after the callback; the payload is taken by its
    // length as it has no terminating NUL.
    ReplyArrived reply{
        message->topic,
        std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
        std::nullopt};
    void* data = nullptr;
    std::uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
        reply.correlationData = std::string(static_cast<const char*>(data), length);
        // The library hands out its own allocated copy of the property, which the caller has to
        // free.
        std::free(data);
    }
    {
        const std::lock_guard lock(remote.mutex_);
        remote.arrived_.push_back(std::move(reply));
    }
    remote.changed_.notify_all();
}

// Does not wait for the acknowledgement, so a flood can be sent quickly. An optional that is empty
// leaves its property out altogether, which is how a command without expiry is made.
void RemoteOperator::Send(const Publication& publication) {
    Properties properties;
    if (publication.expirySeconds)
        mosquitto_property_add_int32(&properties.list, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, *publication.expirySeconds);
    if (publication.responseTopic)
        mosquitto_property_add_string(&properties.list, MQTT_PROP_RESPONSE_TOPIC, publication.responseTopic->c_str());
    if (publication.correlationData) {
        mosquitto_property_add_binary(&properties.list, MQTT_PROP_CORRELATION_DATA, publication.correlationData->data(),
                                      static_cast<std::uint16_t>(publication.correlationData->size()));
    }
    int messageId = 0;
    {
        // Held so that the acknowledgement is not taken before the id is known.
        const std::lock_guard lock(mutex_);
        if (mosquitto_publish_v5(client_, &messageId, publication.topic.c_str(),
                                 static_cast<int>(publication.payload.size()), publication.payload.data(), 1,
                                 publication.retain, properties.list) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("the operator cannot publish");
        lastId_ = messageId;
    }
}

// Returns the broker's reason code, or -1 if none came within ten seconds. The lock is released
// between Send and the reading of lastId_, so only one thread at a time may send through an
// operator.
int RemoteOperator::Publish(const Publication& publication) {
    Send(publication);
    std::unique_lock lock(mutex_);
    const int messageId = lastId_;
    const auto acknowledged = [&] {
        return std::find_if(acknowledged_.begin(), acknowledged_.end(),
                            [&](const auto& ack) { return ack.first == messageId; });
    };
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return acknowledged() != acknowledged_.end(); }))
        return -1;
    return acknowledged()->second;
}

// The count is of all replies since the operator was made, not since the last wait: after one
// reply, waiting for the next takes a count of 2.
bool RemoteOperator::WaitForReplies(std::size_t count, std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, longest, [&] { return arrived_.size() >= count; });
}

bool RemoteOperator::WaitForSubscribed(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, longest, [&] { return subscribed_; });
}

std::vector<ReplyArrived> RemoteOperator::Replies() {
    const std::lock_guard lock(mutex_);
    return arrived_;
}

// The thread uses the other members at once, so thread_ has to be declared after them: members are
// initialised in the order of declaration.
RecordingDesk::RecordingDesk(Script script) : script_(std::move(script)), thread_([this] { Answer(); }) {}

// Requests still waiting are answered before the thread ends, so the join lasts until their
// scripts have returned.
RecordingDesk::~RecordingDesk() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Only queues the request and returns; the answer is called later, on the desk's thread.
void RecordingDesk::Post(RemoteRequest request, std::function<void(const RemoteAnswer& answer)> answer) {
    {
        const std::lock_guard lock(mutex_);
        posted_.push_back(request);
        waiting_.emplace_back(std::move(request), std::move(answer));
    }
    changed_.notify_all();
}

void RecordingDesk::Show(const RemoteControlView& view) {
    {
        const std::lock_guard lock(mutex_);
        shown_.push_back(view);
    }
    changed_.notify_all();
}

void RecordingDesk::Answer() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
        // Woken with nothing waiting can only mean that the desk is ending.
        if (waiting_.empty()) return;
        auto [request, answer] = std::move(waiting_.front());
        waiting_.pop_front();
        // Script and answer run unlocked, so a script that blocks holds up neither Post nor Show
        // nor the test's reads. Later requests do wait for it, as one thread answers them in the
        // order posted.
        lock.unlock();
        answer(script_(request));
        lock.lock();
    }
}

std::vector<RemoteRequest> RecordingDesk::Posted() {
    const std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<RemoteControlView> RecordingDesk::Shown() {
    const std::lock_guard lock(mutex_);
    return shown_;
}

// Looks at the latest view only: it returns at once if that already matches, and misses a state
// that was shown and replaced before it looked.
bool RecordingDesk::WaitForShown(RemoteControl control, std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, longest, [&] { return !shown_.empty() && shown_.back().control == control; });
}

}  // namespace kestrane::monitoring::testing
