// Remote operation as it crosses between site monitoring (the publisher's
// thread) and the panel's window (its own thread). Monitoring reads and
// checks each command, then posts it to the desk; the window runs it
// between ticks through the controller, as the click it stands for, and
// answers; monitoring replies to the operator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/remote_request.h"

namespace kestrane::monitoring {

// The state topic's "remote_control".
enum class RemoteControl {
    kOff,       // not configured: nothing is subscribed
    kAccepted,  // commands are taken on this connection
    kStopped,   // the local operator has stopped them at the window
    kRefused,   // the broker lets an account write under another's name
};
// "off", "accepted", "stopped", "refused".
std::string RemoteControlName(RemoteControl control);

// What the window shows of remote control: Label1's "REMOTE" while taken,
// its tooltip from these.
struct RemoteControlView {
    RemoteControl control = RemoteControl::kOff;
    std::string broker;                  // "mqtts://broker.example:8883"
    std::vector<std::string> operators;  // as configured
};

// The panel's side, implemented by the program over its window.
class RemoteDesk {
public:
    virtual ~RemoteDesk() = default;
    // Any thread; returns at once. The window runs the request on its own
    // thread between ticks and calls `answer` there, exactly once (also
    // when the window has closed or the local operator has stopped remote
    // commands: a refusal).
    virtual void Post(RemoteRequest request, std::function<void(const RemoteAnswer& answer)> answer) = 0;
    // Any thread: remote control as monitoring now sees it (configured,
    // accepted on this connection or refused by the probe).
    virtual void Show(const RemoteControlView& view) = 0;
};

}  // namespace kestrane::monitoring
