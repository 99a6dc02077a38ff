#pragma once

// The two ports with a watch between the controller and the real ones: each
// call is forwarded unchanged, then told to the watch with its result. A call
// that throws is not told, since it did not happen.

#include <cstdint>
#include <string>
#include <string_view>

#include "control/controller_watch.h"
#include "control/module_port.h"
#include "control/panel_port.h"

namespace kestrane {

class WatchedModulePort final : public ModulePort {
public:
    WatchedModulePort(ModulePort& module, ControllerWatch& watch) : module_(module), watch_(watch) {}

    ModuleReply DoRS232Send(std::uint8_t data) override;
    ModuleReply DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override;
    ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override;
    ModuleReply DoGetInDataPort(std::uint8_t& data) override;

private:
    ModulePort& module_;
    ControllerWatch& watch_;
};

class WatchedPanelPort final : public PanelPort {
public:
    WatchedPanelPort(PanelPort& panel, ControllerWatch& watch) : panel_(panel), watch_(watch) {}

    void SetStatusText(std::string_view text) override;
    void ShowChannel(const std::string& channelText) override;
    int TunerPosition() override;
    void BuildChannelDisplay() override;
    void FitWindowToDisplay() override;
    void SetTunerRange(int lowest, int highest) override;
    void SetTunerPosition(int position) override;
    void SetTunerStepSizes(int smallStep, int largeStep) override;

private:
    PanelPort& panel_;
    ControllerWatch& watch_;
};

}  // namespace kestrane
