/*
 * Holds one MQTT v5 conversation with a broker, turning libmosquitto's callbacks into calls that
 * wait for an answer until a deadline. Connect, Subscribe, Publish and Next each turn Loop; the
 * callbacks it fires record what came in the members, and the waiting call tests those between
 * turns. Connect has to succeed before the others are used, and a reply's topic must be subscribed
 * before the Publish that asks for it. Messages arriving during these waits are queued in
 * arrivals_ until Next takes them.
 */
#include "monitoring/remote_tool/broker_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "common/escaped_text.h"
#include "monitoring/mqtt_client.h"

namespace kestrane::monitoring::remote_tool {
namespace {

using common::ShownValue;

constexpr int kLoopMs = 20;

std::string WithoutFullStop(std::string_view text) {
    if (text.ends_with('.')) text.remove_suffix(1);
    return std::string(text);
}

// Cut to 0 to kLoopMs: 500 ms left gives 20, 7.9 ms gives 7, a deadline already past gives 0. The
// lower bound matters, as mosquitto_loop takes a negative timeout as its default of a whole
// second.
int MillisecondsUntil(Deadline deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kLoopMs));
}

// A client id of its own for each run: two operators' tools, or two runs of
// one, never take each other's connection.
std::string ClientId(const std::string& username) {
    return "kestrane-remote-" + username + "-" + RandomHex(4).value_or("0");
}

// Process-wide set-up that libmosquitto needs before its other calls. The constructor keeps it in
// a function static, so the first link runs it once and it is undone at exit.
struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

}  // namespace

std::optional<std::string> RandomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    std::ifstream source("/dev/urandom", std::ios::binary);
    if (!source.read(reinterpret_cast<char*>(random.data()), static_cast<std::streamsize>(bytes))) return std::nullopt;
    std::ostringstream hex;
    hex << std::hex << std::setfill('0');
    for (const unsigned char byte : random) hex << std::setw(2) << static_cast<int>(byte);
    return hex.str();
}

BrokerLink::BrokerLink(const Configuration& configuration, std::optional<std::string> password)
    : configuration_(configuration) {
    static const Library library;
    // `this` comes back as the callbacks' self, so the link must stay at its address while the
    // client lives; the deleted copies keep to that.
    client_ = mosquitto_new(ClientId(configuration.username).c_str(), true, this);
    if (!client_) throw NotSent("cannot make an MQTT client: " + std::string(std::strerror(errno)));
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Each step waits for the broker's answer: small packets go at once,
    // not after the loopback's delayed acknowledgement.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(client_, OnConnect);
    mosquitto_disconnect_v5_callback_set(client_, OnDisconnect);
    mosquitto_subscribe_v5_callback_set(client_, OnSubscribe);
    mosquitto_publish_v5_callback_set(client_, OnPublish);
    mosquitto_message_v5_callback_set(client_, OnMessage);
    mosquitto_log_callback_set(client_, OnLog);
    if (!configuration.username.empty()) {
        mosquitto_username_pw_set(client_, configuration.username.c_str(), password ? password->c_str() : nullptr);
    }
    if (!configuration.broker.tls) return;
    if (const std::string problem = SetUpTls(client_, configuration); !problem.empty()) throw NotSent(problem);
}

BrokerLink::~BrokerLink() {
    // A broker that gets no DISCONNECT takes the end for a failure, so one pass without waiting
    // gives the packet a chance to leave.
    if (connected_) {
        mosquitto_disconnect_v5(client_, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
        mosquitto_loop(client_, 0, 1);
    }
    mosquitto_destroy(client_);
}

std::string BrokerLink::Address() const { return BrokerText(configuration_.broker); }

void BrokerLink::Fail(const std::string& what, int rc) {
    // errno is read only for MOSQ_ERR_ERRNO, the code that says it holds the cause. A TLS reason
    // already logged replaces either text, as it says more than the library's general code.
    std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : WithoutFullStop(mosquitto_strerror(rc));
    if (!tlsReason_.empty()) why = "TLS: " + tlsReason_;
    throw NotSent(what + ": " + why);
}

void BrokerLink::Loop(Deadline deadline) {
    // OnConnect, OnMessage and the other callbacks run inside this call, on the caller's thread.
    // The members they set need no lock and can be tested as soon as it returns.
    const int rc = mosquitto_loop(client_, MillisecondsUntil(deadline), 1);
    if (rc == MOSQ_ERR_SUCCESS) return;
    if (connectReason_ && *connectReason_ != 0) return;  // a refused login, said by Connect
    if (!connected_) Fail("cannot reach the broker " + Address(), rc);
    connected_ = false;
    lost_ = true;
}

void BrokerLink::Connect(Deadline deadline) {
    const Broker& broker = configuration_.broker;
    mosquitto_property* properties = nullptr;
    mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 0);  // nothing kept after it
    const int keepalive = std::clamp(configuration_.keepalive, kShortestKeepalive, kLongestKeepalive);
    const int rc = mosquitto_connect_bind_v5(client_, broker.host.c_str(), broker.port, keepalive, nullptr, properties);
    // The library leaves the list with the caller, so it is freed before rc is looked at: Fail
    // throws and would skip it.
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) Fail("cannot reach the broker " + Address(), rc);
    // The broker's verdict comes through OnConnect. connectReason_ is an optional so that 0,
    // accepted, differs from no answer yet; it is never reset, so a link connects once.
    while (!connectReason_) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw NotSent("the broker " + Address() + " did not answer the connection in time");
        }
        Loop(deadline);
    }
    if (*connectReason_ != 0) {
        const std::string account =
            configuration_.username.empty() ? std::string() : " of " + common::Quoted(configuration_.username);
        throw NotSent("the broker " + Address() + " refused the login" + account + ": " +
                      WithoutFullStop(mosquitto_reason_string(*connectReason_)));
    }
}

void BrokerLink::Subscribe(const std::vector<std::string>& topics, Deadline deadline) {
    std::vector<char*> names;
    for (const std::string& topic : topics) names.push_back(const_cast<char*>(topic.c_str()));
    int messageId = 0;
    // Cleared first, so that only the answer with this call's message id ends the wait below.
    subscribed_.reset();
    const int rc =
        mosquitto_subscribe_multiple(client_, &messageId, static_cast<int>(names.size()), names.data(), 1, 0, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) Fail("cannot subscribe at the broker " + Address(), rc);
    while (subscribed_ != messageId) {
        if (lost_) throw NotSent("lost the connection to the broker " + Address() + " while subscribing");
        if (std::chrono::steady_clock::now() >= deadline) {
            throw NotSent("the broker " + Address() + " did not answer the subscription in time");
        }
        Loop(deadline);
    }
    for (std::size_t i = 0; i < topics.size(); ++i) {
        // The broker answers per topic, in order: below 0x80 is a granted QoS, from 0x80 up a
        // refusal. With {1, 0x87} the second topic is named in the error. A topic without an
        // answer counts as refused.
        if (i >= granted_.size() || granted_[i] >= 0x80) {
            throw NotSent("the broker " + Address() + " refused the subscription to " + topics[i] + ": " +
                          WithoutFullStop(mosquitto_reason_string(i < granted_.size() ? granted_[i] : 0x80)));
        }
    }
}

// The wait ends on the PUBACK, which OnPublish reports for QoS 1. Reaching the deadline first also
// returns empty, so an empty result means no refusal is known, not that the broker took the
// message.
std::string BrokerLink::Publish(const Publication& publication, Deadline deadline) {
    mosquitto_property* properties = nullptr;
    mosquitto_property_add_int32(&properties, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, publication.expirySeconds);
    mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC, publication.responseTopic.c_str());
    mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, publication.correlationData.data(),
                                  static_cast<std::uint16_t>(publication.correlationData.size()));
    int messageId = 0;
    published_.reset();
    const int rc = mosquitto_publish_v5(client_, &messageId, publication.topic.c_str(),
                                        static_cast<int>(publication.payload.size()), publication.payload.data(), 1,
                                        false, properties);
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) Fail("cannot publish to the broker " + Address(), rc);
    while (published_ != messageId) {
        if (lost_ || std::chrono::steady_clock::now() >= deadline) return {};  // sent; its reply is waited for
        Loop(deadline);
    }
    // "No matching subscribers" is no refusal: the panel may be away.
    if (publishReason_ < 0x80) return {};
    return WithoutFullStop(mosquitto_reason_string(publishReason_));
}

// Queued messages come first, oldest first: one that arrived during Subscribe or Publish is handed
// over even when the deadline has passed or the connection is gone.
std::optional<Arrival> BrokerLink::Next(Deadline deadline) {
    while (arrivals_.empty() && !lost_ && std::chrono::steady_clock::now() < deadline) Loop(deadline);
    if (arrivals_.empty()) return std::nullopt;
    Arrival arrival = std::move(arrivals_.front());
    arrivals_.pop_front();
    return arrival;
}

void BrokerLink::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
    auto& link = *static_cast<BrokerLink*>(self);
    if (link.connectReason_) return;
    link.connectReason_ = rc;
    link.connected_ = rc == 0;
}

void BrokerLink::OnDisconnect(mosquitto*, void* self, int, const mosquitto_property*) {
    auto& link = *static_cast<BrokerLink*>(self);
    // Only an accepted login can be lost; a connection ended before that is for Connect to report.
    if (link.connected_) link.lost_ = true;
    link.connected_ = false;
}

void BrokerLink::OnSubscribe(mosquitto*, void* self, int messageId, int count, const int* granted,
                             const mosquitto_property*) {
    auto& link = *static_cast<BrokerLink*>(self);
    link.granted_.assign(granted, granted + count);
    link.subscribed_ = messageId;
}

void BrokerLink::OnPublish(mosquitto*, void* self, int messageId, int reason, const mosquitto_property*) {
    auto& link = *static_cast<BrokerLink*>(self);
    link.published_ = messageId;
    link.publishReason_ = reason;
}

void BrokerLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message,
                           const mosquitto_property* properties) {
    auto& link = *static_cast<BrokerLink*>(self);
    Arrival arrival;
    arrival.topic = message->topic ? message->topic : "";
    arrival.payload.assign(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
    arrival.retained = message->retain;
    void* data = nullptr;
    std::uint16_t length = 0;
    // Gives back a malloc'd copy, hence the free. A message without the property leaves
    // correlationData nullopt, which stays apart from an empty one.
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
        arrival.correlationData = std::string(static_cast<const char*>(data), length);
        std::free(data);
    }
    link.arrivals_.push_back(std::move(arrival));
}

void BrokerLink::OnLog(mosquitto*, void* self, int level, const char* text) {
    auto& link = *static_cast<BrokerLink*>(self);
    // The first reason found is kept, so later log lines cannot replace it before Fail uses it.
    if (link.tlsReason_.empty()) link.tlsReason_ = TlsReasonOf(level, text);
}

}  // namespace kestrane::monitoring::remote_tool
