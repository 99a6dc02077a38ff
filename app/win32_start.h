// The program's start on the Win32 API: the wide command line read by the
// option table, the console of the program that started it (or message
// boxes without one), and the Win32 window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_toolkit.h"

namespace kestrane::app {

class Win32Start final : public PanelToolkit {
public:
    // As WinMain is given them.
    Win32Start(HINSTANCE instance, int showCommand) : instance_(instance), showCommand_(showCommand) {}

    std::string Name() const override { return "Win32"; }
    ParsedArguments ReadArguments(const std::vector<PanelOption>& options) override;
    void ShowHelp(const std::vector<PanelOption>& options) override;
    void Tell(Stream stream, const std::string& text) override;
    void WriteError(const std::string& text) override;
    void ShowErrorBox(const std::string& message) override;
    void RaiseRunningPanel(const std::string& lockName) override;
    std::optional<std::string> WhyNoWindow() const override { return std::nullopt; }
    std::unique_ptr<PanelWindow> MakeWindow(usb::binding::Avr309Library& module,
                                            station_log::recorder::StationRecorder& recorder,
                                            std::function<void(const std::string& message)> failed) override;

private:
    HINSTANCE instance_;
    int showCommand_;
};

}  // namespace kestrane::app
