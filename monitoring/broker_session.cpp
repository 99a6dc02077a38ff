// The publisher's thread: one libmosquitto client driven by mosquitto_loop
// here, not by libmosquitto's own thread, so that the back-off and the stop
// are ours.

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "common/escaped_text.h"
#include "monitoring/acknowledged_file.h"
#include "monitoring/configuration.h"
#include "monitoring/handoff.h"
#include "monitoring/mqtt_client.h"
#include "monitoring/remote_link.h"
#include "station_log/record/published_mark.h"

namespace kestrane::monitoring {
namespace {

using common::ShownValue;
using station_log::record::Entry;
using station_log::record::RaisePublishedMark;

constexpr int kLoopMs = 50;                                   // how soon the thread sees new data or a stop
constexpr std::chrono::seconds kLongestConnect{30};           // for the broker's answer to a connection
constexpr std::chrono::milliseconds kAcknowledgedEvery{500};  // at most, while a backlog goes out
constexpr int kLeavingLoops = 20;  // of half a loop: for the last entries, then for "offline"
// A connection's end that says the broker does not speak MQTT: said once,
// until a broker acknowledges a message again.
const std::string kNotMqtt = "not mqtt";

std::string WithoutFullStop(std::string_view text) {
    if (text.ends_with('.')) text.remove_suffix(1);
    return std::string(text);
}

class Session {
public:
    Session(PublisherOptions options, std::shared_ptr<Publisher::Handoff> handoff);
    ~Session();
    void Run();

private:
    bool Stopping();
    void WaitOrStop(std::chrono::milliseconds delay);
    bool MakeClient();
    std::pair<std::string, std::string> Unanswered(std::chrono::steady_clock::time_point giveUp) const;
    bool Accepted() const;
    std::pair<std::string, std::string> NoAnswer() const;
    void Serve();
    void WaitForWork();
    void Pump();
    std::uint64_t FirstAfter();
    void SaveAcknowledged();
    void SayCut(const LogCut& cut);
    void Leave();
    // Said once for each kind until a connection works again.
    void SayOnce(const std::string& kind, const std::string& what);
    // The kind of problem a connection that ended met, and what to say of it.
    std::pair<std::string, std::string> Failure(int rc) const;
    std::string Address() const;

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int messageId);
    // MQTT v5, when remote control is configured.
    static void OnConnectV5(mosquitto*, void* self, int rc, int, const mosquitto_property*);
    static void OnPublishV5(mosquitto*, void* self, int messageId, int reasonCode, const mosquitto_property*);
    static void OnSubscribeV5(mosquitto*, void* self, int messageId, int count, const int* granted,
                              const mosquitto_property*);
    static void OnMessageV5(mosquitto*, void* self, const mosquitto_message* message,
                            const mosquitto_property* properties);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    PublisherOptions options_;
    std::shared_ptr<Publisher::Handoff> handoff_;
    mosquitto* client_ = nullptr;
    Outbox outbox_;
    std::set<std::string> said_;
    // This connection's course, set by the callbacks.
    bool connected_ = false;
    bool everConnected_ = false;
    bool accepted_ = false;  // the broker took the TCP connection
    int refusal_ = 0;
    bool restartDue_ = false;
    bool acknowledgedDue_ = false;
    std::chrono::steady_clock::time_point acknowledgedWritten_;
    int offlineId_ = -1;
    bool offlineAcknowledged_ = false;
    std::string tlsReason_;
    // The state as last told.
    std::optional<PanelState> state_;
    std::chrono::system_clock::time_point stateTime_;
    bool stateDue_ = false;
    std::string availabilityTopic_, stateTopic_, eventsTopic_;
    std::optional<RemoteLink> remote_;  // when remote control is configured
};

Session::Session(PublisherOptions options, std::shared_ptr<Publisher::Handoff> handoff)
    : options_(std::move(options)),
      handoff_(std::move(handoff)),
      outbox_(options_.entriesAfter, options_.window),
      availabilityTopic_(AvailabilityTopic(options_.configuration.site)),
      stateTopic_(StateTopic(options_.configuration.site)),
      eventsTopic_(EventsTopic(options_.configuration.site)) {
    if (RemoteControlConfigured(options_.configuration)) remote_.emplace(options_, Address(), handoff_);
}

Session::~Session() {
    if (client_) mosquitto_destroy(client_);
}

std::string Session::Address() const {
    const Broker& broker = options_.configuration.broker;
    return std::string(broker.tls ? "mqtts://" : "mqtt://") + ShownValue(broker.host) + ":" +
           std::to_string(broker.port);
}

void Session::SayOnce(const std::string& kind, const std::string& what) {
    if (said_.insert(kind).second) handoff_->Say("monitoring: " + what);
}

bool Session::Stopping() {
    const std::lock_guard lock(handoff_->mutex);
    return handoff_->stopping;
}

void Session::WaitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(handoff_->mutex);
    const auto until = std::chrono::steady_clock::now() + delay;
    handoff_->wake.wait_until(lock, until, [this] { return handoff_->stopping; });
    handoff_->entries.clear();  // they are in the log, read again on connecting
}

void Session::OnConnect(mosquitto*, void* self, int rc) {
    auto& session = *static_cast<Session*>(self);
    if (rc != 0) {
        // A second CONNACK is no refusal: the broker sends what MQTT does not.
        if (!session.connected_) session.refusal_ = rc;
        return;
    }
    session.connected_ = session.everConnected_ = true;
    session.restartDue_ = true;
    // A later problem is news again; a broker that speaks no MQTT only once
    // it has acknowledged a message.
    std::erase_if(session.said_, [](const std::string& kind) { return kind != kNotMqtt; });
    mosquitto_publish(session.client_, nullptr, session.availabilityTopic_.c_str(), static_cast<int>(kOnline.size()),
                      kOnline.data(), 1, true);
    if (session.remote_) session.remote_->Connected(session.client_);
}

void Session::OnConnectV5(mosquitto* client, void* self, int rc, int, const mosquitto_property*) {
    OnConnect(client, self, rc);
}

void Session::OnPublishV5(mosquitto* client, void* self, int messageId, int reasonCode, const mosquitto_property*) {
    auto& session = *static_cast<Session*>(self);
    if (!session.remote_->Published(messageId, reasonCode)) OnPublish(client, self, messageId);
}

void Session::OnSubscribeV5(mosquitto*, void* self, int messageId, int count, const int* granted,
                            const mosquitto_property*) {
    static_cast<Session*>(self)->remote_->Subscribed(messageId, count, granted);
}

void Session::OnMessageV5(mosquitto*, void* self, const mosquitto_message* message,
                          const mosquitto_property* properties) {
    static_cast<Session*>(self)->remote_->Arrived(*message, properties);
}

void Session::OnPublish(mosquitto*, void* self, int messageId) {
    auto& session = *static_cast<Session*>(self);
    session.said_.erase(kNotMqtt);
    if (messageId == session.offlineId_) session.offlineAcknowledged_ = true;
    if (session.outbox_.Acknowledge(messageId)) session.acknowledgedDue_ = true;
}

void Session::OnLog(mosquitto*, void* self, int level, const char* text) {
    auto& session = *static_cast<Session*>(self);
    if (session.tlsReason_.empty()) session.tlsReason_ = TlsReasonOf(level, text);
}

std::pair<std::string, std::string> Session::Failure(int rc) const {
    const Configuration& c = options_.configuration;
    const std::string later = "; trying again later";
    if (rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET) {
        return {kNotMqtt, "the broker " + Address() +
                              " sent something that is not MQTT, and the connection was dropped for the protocol "
                              "error: check that this host and port are an MQTT broker's" +
                              later};
    }
    if (rc == MOSQ_ERR_KEEPALIVE && !connected_) return NoAnswer();
    if (connected_) return {"reach", "lost the connection to the broker " + Address() + "; trying again"};
    // Only a certificate is a TLS problem of its own; a TLS connection the
    // network or the broker cut is one the broker cannot be reached on.
    if (tlsReason_.find("certificate verify failed") != std::string::npos) {
        const std::string authorities = c.caFile ? "the certificate authority in " + ShownValue(c.caFile->string())
                                                 : std::string("the system's certificate authorities");
        return {"tls", "the TLS connection to " + Address() + " failed: its certificate does not verify against " +
                           authorities + " for the name " + ShownValue(c.broker.host) + " (" + tlsReason_ + ")" +
                           later};
    }
    std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : WithoutFullStop(mosquitto_strerror(rc));
    if (!tlsReason_.empty()) why = "TLS: " + tlsReason_;
    return {"reach", "cannot reach the broker " + Address() + ": " + why + later};
}

bool Session::MakeClient() {
    const Configuration& c = options_.configuration;
    const std::string clientId = "kestrane-" + c.site;
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (!client_) {
        SayOnce("client",
                "cannot make an MQTT client: " + std::string(std::strerror(errno)) + "; nothing is published");
        return false;
    }
    // A reply or an entry goes out at once, not held for the broker's
    // acknowledgement of the last packet.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    if (remote_) {
        // Clean start, and no session expiry interval: the broker keeps
        // nothing for the panel, so no command waits for it while it is away.
        mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_connect_v5_callback_set(client_, OnConnectV5);
        mosquitto_publish_v5_callback_set(client_, OnPublishV5);
        mosquitto_subscribe_v5_callback_set(client_, OnSubscribeV5);
        mosquitto_message_v5_callback_set(client_, OnMessageV5);
    } else {
        mosquitto_connect_callback_set(client_, OnConnect);
        mosquitto_publish_callback_set(client_, OnPublish);
    }
    mosquitto_log_callback_set(client_, OnLog);
    mosquitto_max_inflight_messages_set(client_, static_cast<unsigned>(options_.window + 2));
    mosquitto_will_set(client_, availabilityTopic_.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), 1,
                       true);
    if (!c.username.empty()) {
        mosquitto_username_pw_set(client_, c.username.c_str(),
                                  options_.password ? options_.password->c_str() : nullptr);
    }
    if (!c.broker.tls) return true;
    if (const std::string problem = SetUpTls(client_, c); !problem.empty()) {
        SayOnce("tls files", problem + "; nothing is published");
        return false;
    }
    return true;
}

// A client of its own for each connection: what libmosquitto still holds
// of the last one is not sent again, since the outbox sends it in order.
void Session::Run() {
    auto delay = options_.firstRetry;
    while (!Stopping()) {
        if (!MakeClient()) return;
        Serve();
        mosquitto_destroy(client_);
        client_ = nullptr;
        if (acknowledgedDue_) SaveAcknowledged();  // nothing more comes on this connection
        if (Stopping()) break;
        if (everConnected_) delay = options_.firstRetry;
        everConnected_ = false;
        WaitOrStop(delay);
        delay = std::min(delay * 2, options_.longestRetry);
    }
}

// Why a connection that is not yet answered never will be (its kind and what
// to say), or nothing: with TLS libmosquitto's loop does not tell a refused
// connection.
std::pair<std::string, std::string> Session::Unanswered(std::chrono::steady_clock::time_point giveUp) const {
    pollfd socket{mosquitto_socket(client_), POLLIN, 0};
    if (socket.fd >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & (POLLHUP | POLLERR)) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        const std::string why =
            error != 0 ? std::string(std::strerror(error)) : std::string("the connection was refused or closed");
        return {"reach", "cannot reach the broker " + Address() + ": " + why + "; trying again later"};
    }
    if (std::chrono::steady_clock::now() > giveUp) return NoAnswer();
    return {};
}

bool Session::Accepted() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int socket = mosquitto_socket(client_);
    return socket >= 0 && getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// A connection the broker left unanswered: libmosquitto gives up on it
// within the keepalive, the publisher after kLongestConnect.
std::pair<std::string, std::string> Session::NoAnswer() const {
    const auto seconds = std::min<long long>(options_.configuration.keepalive, kLongestConnect.count());
    const std::string within = std::to_string(seconds) + " s";
    const std::string later = "; trying again later";
    if (!accepted_) return {"reach", "cannot reach the broker " + Address() + ": no answer in " + within + later};
    return {"answer", "the broker " + Address() + " accepted the connection but did not answer it within " + within +
                          ": check that this port is the broker's MQTT listener (mqtts:// for a TLS one, mqtt:// " +
                          "for a plain one) and that the broker is running well" + later};
}

// Up to one loop's time for the broker's socket or a remote answer handed
// over (the handoff's wake), so that a reply goes out as soon as the window
// has answered; mosquitto_loop then does the socket's work without waiting.
void Session::WaitForWork() {
    pollfd waits[2] = {{mosquitto_socket(client_), POLLIN, 0}, {handoff_->wakeFd, POLLIN, 0}};
    if (mosquitto_want_write(client_)) waits[0].events |= POLLOUT;
    if (poll(waits, 2, kLoopMs) > 0 && (waits[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto taken = read(handoff_->wakeFd, &count, sizeof count);
    }
}

void Session::Serve() {
    const Configuration& c = options_.configuration;
    connected_ = false;
    refusal_ = 0;
    tlsReason_.clear();
    accepted_ = false;
    const auto giveUp = std::chrono::steady_clock::now() + kLongestConnect;
    int rc = mosquitto_connect_async(client_, c.broker.host.c_str(), c.broker.port, c.keepalive);
    std::pair<std::string, std::string> unanswered;
    while (rc == MOSQ_ERR_SUCCESS && refusal_ == 0 && unanswered.first.empty()) {
        if (Stopping()) return Leave();
        WaitForWork();
        rc = mosquitto_loop(client_, 0, 1);
        if (connected_) {
            Pump();
        } else {
            accepted_ = accepted_ || Accepted();
            unanswered = Unanswered(giveUp);
        }
    }
    if (!unanswered.first.empty()) {
        SayOnce(unanswered.first, unanswered.second);
    } else if (refusal_ != 0) {
        SayOnce("login", "the broker " + Address() + " refused the login" +
                             (c.username.empty() ? std::string() : " of \"" + ShownValue(c.username) + "\"") + ": " +
                             WithoutFullStop(mosquitto_connack_string(refusal_)) + "; trying again later");
    } else {
        const auto [kind, what] = Failure(rc);
        SayOnce(kind, what);
    }
    mosquitto_disconnect(client_);
    connected_ = false;
    if (remote_) remote_->Disconnected();
}

// Without an acknowledgement on file: the start of the log, or with
// publish-from now its end, written down as acknowledged so that it holds
// across restarts.
std::uint64_t Session::FirstAfter() {
    if (options_.configuration.publishFrom != PublishFrom::kNow) return 0;
    const std::uint64_t end = outbox_.LogEnd();
    if (const std::string problem = WriteAcknowledged(options_.logFolder, end); !problem.empty()) {
        SayOnce("acknowledged", problem);
    }
    return end;
}

void Session::Pump() {
    if (restartDue_) {
        const ReadSequence acknowledged = ReadAcknowledged(options_.logFolder);
        if (!acknowledged.problem.empty()) SayOnce("acknowledged", acknowledged.problem);
        const std::uint64_t after =
            acknowledged.sequence || !acknowledged.problem.empty() ? acknowledged.sequence.value_or(0) : FirstAfter();
        if (const std::optional<LogCut> cut = outbox_.Restart(after)) SayCut(*cut);
        restartDue_ = false;
        stateDue_ = true;
    }
    std::vector<Entry> told;
    {
        const std::lock_guard lock(handoff_->mutex);
        told.swap(handoff_->entries);
        if (handoff_->stateNew) {
            state_ = handoff_->state;
            stateTime_ = handoff_->stateTime;
            handoff_->stateNew = false;
            stateDue_ = true;
        }
    }
    // Entries told live are covered by the published mark before they can go
    // out, as those read from the log are (StationLogEntries); when it cannot
    // be raised they wait in the log.
    if (!told.empty()) {
        if (const std::string failure = RaisePublishedMark(options_.logFolder, told.back().sequence);
            !failure.empty()) {
            SayOnce("published mark", failure + "; entries past the published mark wait");
            told.clear();
        }
    }
    if (remote_) {
        remote_->Pump();
        if (remote_->ControlChanged()) stateDue_ = true;
    }
    for (const Entry& entry : told) outbox_.Offer(entry);
    while (const Entry* entry = outbox_.Next()) {
        const std::string message = EntryMessage(*entry);
        int messageId = 0;
        if (mosquitto_publish(client_, &messageId, eventsTopic_.c_str(), static_cast<int>(message.size()),
                              message.data(), 1, false) != MOSQ_ERR_SUCCESS) {
            break;  // the connection went; the log has it for the next one
        }
        outbox_.Sent(messageId);
    }
    if (outbox_.CaughtUp() && stateDue_ && state_) {
        PanelState shown = *state_;
        shown.remoteControl = RemoteControlName(remote_ ? remote_->Control() : RemoteControl::kOff);
        const std::string message = StateMessage(shown, stateTime_);
        if (mosquitto_publish(client_, nullptr, stateTopic_.c_str(), static_cast<int>(message.size()), message.data(),
                              1, true) == MOSQ_ERR_SUCCESS) {
            stateDue_ = false;
        }
    }
    // Written when all is acknowledged, and during a long backlog now and
    // then: each write waits for the disk.
    const auto now = std::chrono::steady_clock::now();
    const bool settled = outbox_.CaughtUp() && outbox_.InFlight() == 0;
    if (acknowledgedDue_ && (settled || now - acknowledgedWritten_ >= kAcknowledgedEvery)) SaveAcknowledged();
}

void Session::SaveAcknowledged() {
    acknowledgedDue_ = false;
    acknowledgedWritten_ = std::chrono::steady_clock::now();
    if (const std::string problem = WriteAcknowledged(options_.logFolder, outbox_.Acknowledged()); !problem.empty()) {
        SayOnce("acknowledged", problem);
    }
}

// Said on every connection's course alike, and the acknowledged file set
// back at once, so the same cut is not news again.
void Session::SayCut(const LogCut& cut) {
    handoff_->Say("monitoring: the station log ends at sequence " + std::to_string(cut.logEnds) + ", before " +
                  std::to_string(cut.acknowledged) +
                  " that the broker acknowledged (cut back, or put back from a copy); its entries from " +
                  std::to_string(cut.logEnds + 1) + " on are published");
    SaveAcknowledged();
}

// The panel is closing: what it told last ("panel closed") goes out, then
// "offline" (the will is only for going without a word), each acknowledged
// or not within a bound, then the disconnect.
void Session::Leave() {
    if (connected_) {
        outbox_.ReadNew();  // an entry durable before the stop, its telling still on the way
        Pump();
    }
    for (int i = 0; connected_ && i < kLeavingLoops && !(outbox_.CaughtUp() && outbox_.InFlight() == 0); ++i) {
        Pump();
        if (mosquitto_loop(client_, kLoopMs / 2, 1) != MOSQ_ERR_SUCCESS) connected_ = false;
    }
    if (connected_ &&
        mosquitto_publish(client_, &offlineId_, availabilityTopic_.c_str(), static_cast<int>(kOffline.size()),
                          kOffline.data(), 1, true) == MOSQ_ERR_SUCCESS) {
        for (int i = 0; i < kLeavingLoops && !offlineAcknowledged_; ++i) {
            if (mosquitto_loop(client_, kLoopMs / 2, 1) != MOSQ_ERR_SUCCESS) break;
        }
    }
    mosquitto_disconnect(client_);
    mosquitto_loop(client_, kLoopMs / 5, 1);
}

}  // namespace

void RunPublisher(PublisherOptions options, std::shared_ptr<Publisher::Handoff> handoff) {
    static std::once_flag library;
    std::call_once(library, [] { mosquitto_lib_init(); });
    {
        Session session(std::move(options), handoff);
        session.Run();
    }
    {
        const std::lock_guard lock(handoff->mutex);
        handoff->finished = true;
    }
    handoff->wake.notify_all();
}

}  // namespace kestrane::monitoring
