// Remote operation's rigs against the real broker: a remote operator's MQTT
// v5 client, and a recording desk that answers from a script on a thread of
// its own, as the window answers on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/remote_request.h"
#include "monitoring/remote_desk.h"

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace kestrane::monitoring::testing {

// A command as an operator's client publishes it, at QoS 1.
struct Publication {
    std::string topic;
    std::string payload;
    bool retain = false;
    std::optional<std::uint32_t> expirySeconds;
    std::optional<std::string> responseTopic;
    std::optional<std::string> correlationData;
};

struct ReplyArrived {
    std::string topic;
    std::string payload;
    std::optional<std::string> correlationData;
};

class RemoteOperator {
public:
    // Connects to the plain listener with the account, subscribed to `replies`.
    RemoteOperator(int port, const std::string& user, const std::string& password, const std::string& replies);
    ~RemoteOperator();
    RemoteOperator(const RemoteOperator&) = delete;
    RemoteOperator& operator=(const RemoteOperator&) = delete;

    // The broker's reason code in its PUBACK; -1 when none came.
    int Publish(const Publication& publication);
    // Publishes without waiting for the broker's acknowledgement.
    void Send(const Publication& publication);
    // Waits (a guard against hanging) until `count` replies came; true if they did.
    bool WaitForReplies(std::size_t count, std::chrono::milliseconds longest = std::chrono::seconds(20));
    // Waits until the subscription is in place again after a broker restart.
    bool WaitForSubscribed(std::chrono::milliseconds longest = std::chrono::seconds(20));
    std::vector<ReplyArrived> Replies();

private:
    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property*);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*, const mosquitto_property*);
    static void OnDisconnect(mosquitto*, void* self, int, const mosquitto_property*);
    static void OnPublish(mosquitto*, void* self, int messageId, int reasonCode, const mosquitto_property*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*);
    mosquitto* client_ = nullptr;
    std::string replies_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;
    int lastId_ = 0;
    std::vector<std::pair<int, int>> acknowledged_;  // message id, reason code
    std::vector<ReplyArrived> arrived_;
};

// The window's side as a script: each posted request is recorded and
// answered on the desk's own thread.
class RecordingDesk final : public RemoteDesk {
public:
    using Script = std::function<RemoteAnswer(const RemoteRequest& request)>;
    explicit RecordingDesk(Script script);
    ~RecordingDesk() override;
    RecordingDesk(const RecordingDesk&) = delete;
    RecordingDesk& operator=(const RecordingDesk&) = delete;

    void Post(RemoteRequest request, std::function<void(const RemoteAnswer& answer)> answer) override;
    void Show(const RemoteControlView& view) override;

    std::vector<RemoteRequest> Posted();
    std::vector<RemoteControlView> Shown();
    // Waits (a guard against hanging) until the view last shown is `control`.
    bool WaitForShown(RemoteControl control, std::chrono::milliseconds longest = std::chrono::seconds(20));

private:
    void Answer();
    Script script_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<RemoteRequest, std::function<void(const RemoteAnswer&)>>> waiting_;
    std::vector<RemoteRequest> posted_;
    std::vector<RemoteControlView> shown_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace kestrane::monitoring::testing
