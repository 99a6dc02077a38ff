#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// Everything the controller may ask of the window. The window implements it;
// tests answer it with a recording fake.
class PanelPort {
public:
    virtual ~PanelPort() = default;

    // One of "WAIT", "OFF", "ON AIR" and "ERROR".
    virtual void SetStatusText(std::string_view text) = 0;
    // Redraws the digit positions from the given channel text.
    virtual void ShowChannel(const std::string& channelText) = 0;
    // The fine-tuning slider's current position, 0..7.
    virtual int TunerPosition() = 0;

    // Used only while the window loads.
    virtual void BuildChannelDisplay() = 0;
    virtual void FitWindowToDisplay() = 0;
    virtual void SetTunerRange(int lowest, int highest) = 0;
    virtual void SetTunerPosition(int position) = 0;
    virtual void SetTunerStepSizes(int smallStep, int largeStep) = 0;
};

}  // namespace kestrane
