// A setting asked for from outside the window (a remote operator, through
// site monitoring): absolute, one at a time. What it comes to is decided
// here, from the one state record, the way the window's own controls would:
// refused, already so (nothing is sent), or the operation a click runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/controller_state.h"

namespace kestrane {

enum class RemoteSetting { kOnAir, kChannel, kTestBar, kFineTuning };

// value: 0 or 1 for kOnAir and kTestBar, 21..69 for kChannel, 0..7 for
// kFineTuning (checked where the request is read; checked again here).
struct RemoteRequest {
    std::string operatorName;  // the broker's account that sent it
    std::string commandId;     // 1 to 64 of letters, digits, '-' and '_'
    RemoteSetting setting = RemoteSetting::kOnAir;
    int value = 0;
    friend bool operator==(const RemoteRequest&, const RemoteRequest&) = default;
};

enum class RemoteResult { kDone, kAlready, kRefused };

// What became of a request: its result, the reason of a refusal, and the
// station-log entry the effect made (none for "already", a refusal, or an
// effect whose entry could not be written).
struct RemoteAnswer {
    RemoteResult result = RemoteResult::kRefused;
    std::string reason;
    std::optional<std::uint64_t> sequence;
    friend bool operator==(const RemoteAnswer&, const RemoteAnswer&) = default;
};

// "done", "already", "refused": the words of the reply.
std::string RemoteResultName(RemoteResult result);

// What the controller is to do for a request, decided before anything runs.
enum class RemoteStep {
    kRefuse,         // reason says why; nothing is sent
    kAlready,        // the transmitter was already told so; nothing is sent
    kTogglePower,    // Controller::TogglePower, as POWER
    kToggleTestBar,  // Controller::ToggleTestBar, as TEST BAR
    kTuneChannel,    // Controller::TuneChannel(value), by the rule "+" and "-" commit
    kSetFineTuning,  // the slider set to value, then Controller::ApplyTuning, as the slider
};

// The reasons of refusals decided from the controller's state, the same
// words in the reply, the log and the remote operator's tool.
inline constexpr std::string_view kModuleNotAnswering = "the module does not answer";
inline constexpr std::string_view kChannelWhileOffAir = "off the air: a channel would not be sent";
inline constexpr std::string_view kFineTuningWhileOffAir = "off the air: a fine tuning would not be sent";
inline constexpr std::string_view kValueOutOfRange = "a value out of range";
// The runner's own: the panel has stopped reaching the module.
inline constexpr std::string_view kModuleLibraryFailed = "the module library failed";

struct RemotePlan {
    RemoteStep step = RemoteStep::kRefuse;
    std::string reason;  // for kRefuse
};

// Refused while "ERROR" is shown (the module does not answer), a channel or
// a fine tuning while off the air (it would not be sent), a value out of
// range.
// tunerPosition: the slider's position, which the fine tuning sent last
// follows.
RemotePlan PlanRemote(const ControllerState& state, int tunerPosition, const RemoteRequest& request);

}  // namespace kestrane
