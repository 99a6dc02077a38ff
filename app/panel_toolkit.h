// What the panel's program asks of the toolkit it runs on (Qt, or the Win32
// API): its reading of the command line, where text goes, message boxes,
// and the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_program.h"
#include "station_log/recorder/station_recorder.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

class PanelStation;

// The panel's window as the program drives it.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // Window load: the start-up sequence on the module.
    virtual void Load() = 0;
    virtual bool HasFailed() const = 0;
    virtual void ShowModuleLibrary(const std::string& path, bool isEmulator) = 0;
    // Once shown, brings itself to the front when a second start on the
    // same module (the lock's name) asks, where the platform allows it.
    virtual void AnswerRaising(const std::string& lockName) = 0;
    // Once loaded: the window's desk for remote operation goes to the
    // station (its monitor), and the local operator's stop and resume at
    // the window reach it. The station outlives the window.
    virtual void ServeRemote(PanelStation& station) = 0;
    // Shows the window and runs the event loop; the program's exit status.
    // The loop ends when the window closes or is destroyed, and when
    // SIGINT, SIGTERM or SIGHUP (a console's Ctrl-C or close on Windows)
    // close it as its close button does.
    virtual int ShowAndRun() = 0;
};

class PanelToolkit {
public:
    virtual ~PanelToolkit() = default;

    // The window's toolkit as the station log names it: "Qt 6.4.2", "Win32".
    virtual std::string Name() const = 0;
    // The arguments after the program's name, read by the table's rules.
    virtual ParsedArguments ReadArguments(const std::vector<PanelOption>& options) = 0;
    virtual void ShowHelp(const std::vector<PanelOption>& options) = 0;
    // On the stream; where the program has none (started from a shortcut
    // on Windows), in a message box.
    virtual void Tell(Stream stream, const std::string& text) = 0;
    // On standard error where there is one; nothing otherwise.
    virtual void WriteError(const std::string& text) = 0;
    virtual void ShowErrorBox(const std::string& message) = 0;
    // Asks the panel that holds the lock to come to the front.
    virtual void RaiseRunningPanel(const std::string& lockName) = 0;
    // The line that says why no window can be shown (no display); nullopt
    // when one can.
    virtual std::optional<std::string> WhyNoWindow() const = 0;
    // failed: told an operation's failure in the running window, after
    // which the toolkit ends the event loop with kFailureStatus.
    virtual std::unique_ptr<PanelWindow> MakeWindow(usb::binding::Avr309Library& module,
                                                    station_log::recorder::StationRecorder& recorder,
                                                    std::function<void(const std::string& message)> failed) = 0;
};

}  // namespace kestrane::app
