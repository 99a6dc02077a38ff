#pragma once

// What an observer of the controller is told: where each window event
// begins and ends, and everything that crosses the two ports in between.
// The station log's recorder is one; the controller never knows of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "control/controller_state.h"
#include "control/module_port.h"
#include "control/remote_request.h"

namespace kestrane {

// The window's events, each running one controller operation.
enum class WindowEvent {
    kLoad,         // window load: StartUp
    kTick,         // Timer1: TimerTick
    kChannelUp,    // "+"
    kChannelDown,  // "-"
    kPower,        // POWER
    kTestBar,      // TEST BAR
    kTuning,       // the fine-tuning slider
    kChannelSet,   // a channel asked for by remote operation: TuneChannel
    kOther,        // an operation that is none of the above
};

// The event's name as the operator knows it: "window load", "POWER".
std::string_view WindowEventName(WindowEvent event);

class ControllerWatch {
public:
    virtual ~ControllerWatch() = default;

    // Around each event; `after` is also given when the operation failed
    // part way, so what it sent before that is still told. `remote` names
    // who asked for an event that stands for a click (null for the
    // window's own); it lives until EventEnds.
    virtual void EventBegins(WindowEvent event, const ControllerState& before, const RemoteRequest* remote) = 0;
    virtual void EventEnds(WindowEvent event, const ControllerState& after) = 0;
    // Before the event of a remote request that is about to run: a watch
    // that keeps a log records it first, so that a request cut off between
    // its bytes and its event's entries (the panel killed) is still on record.
    virtual void RemoteRequestTaken(const RemoteRequest& /*request*/) {}

    // The module's side, each call with what came of it.
    virtual void ByteSent(std::uint8_t data, const ModuleReply& reply) = 0;
    virtual void EepromWritten(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) = 0;
    // What a read of the EEPROM gave: the channel window load applies comes
    // from it. A watch that keeps no reads leaves it as it is.
    virtual void EepromRead(std::uint8_t /*address*/, std::uint8_t /*data*/, const ModuleReply& /*reply*/) {}
    virtual void Polled(const ModuleReply& reply) = 0;

    // The window's side.
    virtual void StatusShown(std::string_view text) = 0;
    virtual void ChannelShown(const std::string& channelText) = 0;
    virtual void TunerRead(int position) = 0;
};

}  // namespace kestrane
