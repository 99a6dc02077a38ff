#pragma once

#include <cstdint>
#include <string>

#include "control/command_bytes.h"
#include "control/controller_state.h"
#include "control/module_port.h"
#include "control/panel_port.h"

namespace kestrane {

inline constexpr std::uint8_t kLowestChannel = 21;
inline constexpr std::uint8_t kHighestChannel = 69;
// The slider's positions are the control byte's fine tuning.
inline constexpr std::uint8_t kTunerLowest = 0;
inline constexpr std::uint8_t kTunerHighest = kFineTuningSteps - 1;
inline constexpr std::uint8_t kTunerStart = kFineTuningStart;
inline constexpr std::uint8_t kTensAddress = 0;
inline constexpr std::uint8_t kUnitsAddress = 1;
inline constexpr int kTimerIntervalMs = 127;

// The transmitter's controller: the state record and every operation that
// decides what goes out on the module's serial output. Each window event runs
// exactly one public operation; the window and the module are reached only
// through the two ports.
class Controller {
public:
    Controller(ModulePort& module, PanelPort& panel) : module_(module), panel_(panel) {}

    ControllerState state;

    // Window events.
    void StartUp();    // window load
    void TimerTick();  // each tick of the 127 ms timer
    void StepChannelUp();
    void StepChannelDown();
    void TogglePower();
    void ToggleTestBar();
    void ApplyTuning();

    // Remote operation's absolute settings, each what its control does.
    // TuneChannel: as "+" and "-", to the given channel (shown, sent, the
    // record written). SetFineTuning: the slider set to the position, then
    // applied as a move of it.
    void TuneChannel(std::uint8_t channel);
    void SetFineTuning(int position);

    // Steps of the above, public so each can be driven on its own.
    void SendByte(std::uint8_t data);
    void CommitChannel(std::string channelText);
    void SetChannel(std::string channelText);
    // Applies the stored channel only when both its bytes were read; after
    // a failed read nothing is drawn or sent and channelUnread is set, so
    // the next answering tick reads it again.
    void LoadChannel();
    void SetUpTuner();

    bool TakesControls() const { return kestrane::TakesControls(state); }

private:
    void StepChannel(int delta);
    bool ReadStoredChannel(std::string& channelText);

    ModulePort& module_;
    PanelPort& panel_;
};

// 128 + 16 x testBar + 8 x powerOn + 3, summed as plain numbers.
std::uint8_t ComposedControlByte(const ControllerState& state);
// channel + 37: 58 for channel 21, 106 for channel 69.
std::uint8_t ChannelByte(std::uint8_t channel);

}  // namespace kestrane
