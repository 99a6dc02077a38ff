#include "control/controller.h"

#include <limits>

#include "control/command_bytes.h"

namespace kestrane {
namespace {

constexpr char kDigitZero = '0';

std::uint8_t Toggled(std::uint8_t flag) { return IsSet(flag) ? 0 : 1; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The byte stored for one character of the channel record: its own code when
// it is a digit, the code of "0" for anything else or a missing character.
std::uint8_t DigitCode(const std::string& text, std::size_t position) {
    if (position < text.size() && IsDigit(text[position])) {
        return static_cast<std::uint8_t>(text[position]);
    }
    return static_cast<std::uint8_t>(kDigitZero);
}

// An optional sign, then the digits up to the first non-digit; 0 when there is
// no digit. Saturates far outside the channel range, so any text is safe.
int LeadingNumber(const std::string& text) {
    constexpr int kSaturation = 1000;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (value < kSaturation) value = value * 10 + (text[i] - kDigitZero);
    }
    return negative ? -value : value;
}

std::uint8_t ClampedChannel(int number) {
    if (number < kLowestChannel) return kLowestChannel;
    if (number > kHighestChannel) return kHighestChannel;
    return static_cast<std::uint8_t>(number);
}

// Derived control bytes are summed in 16 bits; every base the panel forms
// keeps the sum below 256.
std::uint8_t Plus(std::uint8_t base, std::uint8_t term) {
    return static_cast<std::uint8_t>(static_cast<std::int16_t>(base) + term);
}

}  // namespace

std::uint8_t ComposedControlByte(const ControllerState& state) {
    const std::int16_t sum = static_cast<std::int16_t>(kTestBarTerm * state.testBar + kPowerTerm * state.powerOn +
                                                       kControlBase + kFineTuningStart);
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t ChannelByte(std::uint8_t channel) { return Plus(channel, kChannelByteOffset); }

void Controller::SendByte(std::uint8_t data) { module_.DoRS232Send(data); }

void Controller::StepChannelUp() { StepChannel(+1); }

void Controller::StepChannelDown() { StepChannel(-1); }

void Controller::StepChannel(int delta) {
    if (!TakesControls()) return;
    // While the power is off nothing clamps the channel, so hold it at the
    // ends of the byte range rather than wrap.
    const int stepped = state.channel + delta;
    const bool inByte = stepped >= 0 && stepped <= std::numeric_limits<std::uint8_t>::max();
    TuneChannel(inByte ? static_cast<std::uint8_t>(stepped) : state.channel);
}

void Controller::TuneChannel(std::uint8_t channel) {
    if (!TakesControls()) return;
    state.channel = channel;
    state.channelText = std::to_string(state.channel);
    CommitChannel(state.channelText);
}

void Controller::CommitChannel(std::string channelText) {
    if (!IsSet(state.powerOn)) return;
    SetChannel(channelText);
    // The record keeps the stepped text before clamping (20 or 70 at the ends).
    module_.DoEEPROMWrite(kTensAddress, DigitCode(channelText, 0));
    module_.DoEEPROMWrite(kUnitsAddress, DigitCode(channelText, 1));
}

void Controller::SetChannel(std::string channelText) {
    state.channel = ClampedChannel(LeadingNumber(channelText));
    state.channelText = std::to_string(state.channel);
    panel_.ShowChannel(state.channelText);
    SendByte(ChannelByte(state.channel));
}

// Both characters of the record, or false at the first read that failed:
// a failed read may leave any byte behind, and it must never be applied.
bool Controller::ReadStoredChannel(std::string& channelText) {
    std::uint8_t tens = 0;
    if (!module_.DoEEPROMRead(kTensAddress, tens).Done()) return false;
    std::uint8_t units = 0;
    if (!module_.DoEEPROMRead(kUnitsAddress, units).Done()) return false;
    channelText = std::string{static_cast<char>(tens), static_cast<char>(units)};
    return true;
}

void Controller::LoadChannel() {
    std::string stored;
    if (!ReadStoredChannel(stored)) {
        state.channelUnread = 1;
        return;
    }
    state.channelUnread = 0;
    state.channelText = stored;
    SetChannel(state.channelText);
}

void Controller::SetUpTuner() {
    panel_.SetTunerRange(kTunerLowest, kTunerHighest);
    panel_.SetTunerPosition(kTunerStart);
    panel_.SetTunerStepSizes(1, 1);
}

void Controller::StartUp() {
    // The channel the first draw shows, until the stored one is read.
    state.channel = kLowestChannel;
    state.channelText = std::to_string(state.channel);
    panel_.BuildChannelDisplay();
    panel_.FitWindowToDisplay();
    panel_.ShowChannel(state.channelText);
    state.startPending = 1;
    SetUpTuner();
    state.powerOn = 0;
    state.testBar = 0;
    state.ctrlByte = ComposedControlByte(state);
    LoadChannel();
}

void Controller::TimerTick() {
    bool readThisTick = false;
    if (IsSet(state.startPending)) {
        panel_.SetStatusText("WAIT");
        state.ctrlByte = ComposedControlByte(state);
        SendByte(Plus(state.ctrlByte, kOffTerm));
        panel_.SetStatusText("OFF");
        state.startPending = 0;
        LoadChannel();
        readThisTick = true;
    }

    std::uint8_t port = 0;
    if (module_.DoGetInDataPort(port).NotAnswering()) {
        panel_.SetStatusText("ERROR");
        state.linkError = 1;
    } else if (IsSet(state.linkError)) {
        // Control is back after it was lost and the transmitter's state is
        // unknown: it must go to a safe state, since an operator who trusts
        // "OFF" may work near the antenna while it radiates. So switch it off
        // as the power switch does, then tune it to the stored channel, which
        // a start-up without the module never reached.
        panel_.SetStatusText("OFF");
        state.powerOn = 0;
        state.linkError = 0;
        SendByte(Plus(state.ctrlByte, kOffTerm));
        LoadChannel();
    } else if (IsSet(state.channelUnread) && !readThisTick) {
        LoadChannel();
    }
}

void Controller::TogglePower() {
    if (!TakesControls()) return;
    state.powerOn = Toggled(state.powerOn);
    if (IsSet(state.powerOn)) {
        SendByte(Plus(state.ctrlByte, kSwitchOnTerm));
        SendByte(state.ctrlByte);
        panel_.SetStatusText("ON AIR");
    } else {
        SendByte(Plus(state.ctrlByte, kOffTerm));
        panel_.SetStatusText("OFF");
    }
    LoadChannel();
}

void Controller::ToggleTestBar() {
    if (!TakesControls()) return;
    state.testBar = Toggled(state.testBar);
    if (!IsSet(state.powerOn)) return;
    SendByte(IsSet(state.testBar) ? Plus(state.ctrlByte, kSwitchOnTerm) : state.ctrlByte);
}

void Controller::ApplyTuning() {
    if (!TakesControls()) return;
    const int position = panel_.TunerPosition();
    if (!IsSet(state.powerOn)) return;
    state.ctrlByte = static_cast<std::uint8_t>(kControlBase + position);
    SendByte(state.ctrlByte);
}

void Controller::SetFineTuning(int position) {
    if (!TakesControls()) return;
    panel_.SetTunerPosition(position);
    ApplyTuning();
}

}  // namespace kestrane
