// A broker stand-in on 127.0.0.1 at a free port, for what a real broker
// never does: it takes each connection and then, as its manner says, never
// answers, or answers the CONNECT with a valid CONNACK and then sends bytes
// that are not MQTT.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace kestrane::monitoring::testing {

class FakeBroker {
public:
    enum class Manner { kSilent, kConnackThenBytes };

    // bytes: what follows the CONNACK (kConnackThenBytes only).
    explicit FakeBroker(Manner manner, std::string bytes = {});
    ~FakeBroker();
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    int Port() const { return port_; }
    // The connections taken so far.
    int Connections() const { return connections_; }

private:
    void Serve();

    Manner manner_;
    std::string bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrane::monitoring::testing
