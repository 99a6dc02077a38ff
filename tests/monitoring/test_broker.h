// A real MQTT broker for the monitoring tests: Debian's mosquitto on
// 127.0.0.1 at free ports, with a password file, certificates made for the
// run, an access file when asked for, and a persistent store so that a
// restart keeps retained messages and the sessions; and a subscriber that
// records what it is sent.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kestrane::monitoring::testing {

inline constexpr const char* kPanelUser = "panel";
inline constexpr const char* kPanelPassword = "panel-password";
inline constexpr const char* kWatcherUser = "watcher";
inline constexpr const char* kWatcherPassword = "watcher-password";
// The remote operators' accounts.
inline constexpr const char* kAlice = "alice";
inline constexpr const char* kAlicePassword = "alice-password";
inline constexpr const char* kBob = "bob";
inline constexpr const char* kBobPassword = "bob-password";

// Who may write and read what.
enum class BrokerAccess {
    kEveryone,  // no access file: any account writes and reads any topic
    // The access file remote control asks for: each account writes
    // commands only under its own name and reads only its own replies; the
    // panel's account writes its site's topics but no command, and reads
    // its site's commands; the watcher reads everything.
    kOwnNames,
    // The same with the panel's account given all of its site's topics:
    // it may write commands under any name, so any account it has may.
    kPanelWritesCommands,
};

class TestBroker {
public:
    // Makes the folder's certificates, password file and configuration; starts.
    explicit TestBroker(const std::filesystem::path& folder, BrokerAccess access = BrokerAccess::kEveryone,
                        const std::string& site = "test-site");
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    void Start();
    // SIGTERM: the broker saves its store and ends.
    void Stop();

    int PlainPort() const { return plainPort_; }
    int TlsPort() const { return tlsPort_; }
    // TLS with a certificate for another name, from the same authority.
    int ElsewherePort() const { return elsewherePort_; }
    std::filesystem::path CaFile() const { return folder_ / "ca.pem"; }
    std::filesystem::path OtherCaFile() const { return folder_ / "other-ca.pem"; }
    const std::filesystem::path& Folder() const { return folder_; }
    std::string Log() const;

private:
    std::filesystem::path folder_;
    int plainPort_ = 0, tlsPort_ = 0, elsewherePort_ = 0;
    pid_t pid_ = -1;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber to kestrane/# with a persistent session at QoS 1, as a
// monitoring server that stays connected would be.
class Watcher {
public:
    Watcher(int port, const std::string& clientId);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Waits (a guard against hanging, not a measurement) until the
    // messages satisfy `done`; true if they did.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done,
                 std::chrono::milliseconds longest = std::chrono::seconds(20));
    std::vector<Message> Messages();
    std::vector<Message> On(const std::string& topic);
    // The last payload on the topic, or "" when none came.
    std::string Last(const std::string& topic);

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

// The "sequence" member of an events message, or 0.
std::uint64_t SequenceOf(const std::string& payload);

}  // namespace kestrane::monitoring::testing
