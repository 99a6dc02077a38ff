#include "control/remote_request.h"

#include "control/controller.h"
#include "control/command_bytes.h"

namespace kestrane {
namespace {

RemotePlan Refused(std::string_view reason) { return {RemoteStep::kRefuse, std::string(reason)}; }

RemotePlan Already() { return {RemoteStep::kAlready, {}}; }

RemotePlan Run(RemoteStep step) { return {step, {}}; }

bool InRange(const RemoteRequest& request) {
    switch (request.setting) {
        case RemoteSetting::kOnAir:
        case RemoteSetting::kTestBar: return request.value == 0 || request.value == 1;
        case RemoteSetting::kChannel: return request.value >= kLowestChannel && request.value <= kHighestChannel;
        case RemoteSetting::kFineTuning: return request.value >= kTunerLowest && request.value <= kTunerHighest;
    }
    return false;
}

// The channel the transmitter was sent last: while the stored one is due
// and unread, what the state holds may never have been sent.
bool ChannelSent(const ControllerState& state, int channel) {
    return !IsSet(state.channelUnread) && state.channel == channel;
}

// The fine tuning the last control byte carried, and the slider showing it.
bool FineTuningSent(const ControllerState& state, int tunerPosition, int position) {
    return FineTuningOfByte(state.ctrlByte) == position && tunerPosition == position;
}

}  // namespace

std::string RemoteResultName(RemoteResult result) {
    switch (result) {
        case RemoteResult::kDone: return "done";
        case RemoteResult::kAlready: return "already";
        case RemoteResult::kRefused: break;
    }
    return "refused";
}

RemotePlan PlanRemote(const ControllerState& state, int tunerPosition, const RemoteRequest& request) {
    if (!TakesControls(state)) return Refused(kModuleNotAnswering);
    if (!InRange(request)) return Refused(kValueOutOfRange);
    const bool onAir = IsSet(state.powerOn);
    switch (request.setting) {
        case RemoteSetting::kOnAir: return onAir == (request.value == 1) ? Already() : Run(RemoteStep::kTogglePower);
        case RemoteSetting::kTestBar:
            // As the click: taken while off too, and carried by no byte until
            // the transmitter is on.
            return IsSet(state.testBar) == (request.value == 1) ? Already() : Run(RemoteStep::kToggleTestBar);
        case RemoteSetting::kChannel:
            if (!onAir) return Refused(kChannelWhileOffAir);
            return ChannelSent(state, request.value) ? Already() : Run(RemoteStep::kTuneChannel);
        case RemoteSetting::kFineTuning:
            if (!onAir) return Refused(kFineTuningWhileOffAir);
            return FineTuningSent(state, tunerPosition, request.value) ? Already() : Run(RemoteStep::kSetFineTuning);
    }
    return Refused(kValueOutOfRange);
}

}  // namespace kestrane
