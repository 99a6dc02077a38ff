// The panel's run once the command line has named its module library, the
// same on both toolkits: every entry of the library bound before the window
// is made, then window load on the module; a failure at either (told by the
// report given, or by the window's failure handler) ends the program before
// the window is shown; otherwise Label1 names the library, and the window
// is shown and runs until it closes. The station log hears of each step:
// "panel started" once the library is bound or refused, "module library
// failed" with the binding's message, "panel closed" at the end.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/module_choice.h"
#include "station_log/recorder/station_recorder.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

// False once report has told why the library cannot be bound. Bound before
// the window exists, so neither window load's EEPROM read nor a tick of its
// timer ever reaches a library that lacks an entry: such a library is
// refused before a byte reaches the module, not at the first call of that
// entry with the transmitter on air.
template <typename Report>
bool BindModule(usb::binding::Avr309Library& module, Report report) {
    try {
        module.Bind();
        return true;
    } catch (const usb::binding::ModuleLibraryError& error) {
        report(std::string(error.what()));
        return false;
    }
}

// BindModule, with the panel's start in the station log (its version, the
// window's toolkit, the library bound) and, when the library is refused,
// its failure and the panel's end, before report tells the operator.
template <typename Report>
bool StartPanel(usb::binding::Avr309Library& module, station_log::recorder::StationRecorder& recorder,
                std::string version, std::string toolkit, Report report) {
    std::optional<std::string> refusal;
    const bool bound = BindModule(module, [&refusal](const std::string& message) { refusal = message; });
    station_log::recorder::PanelStart start;
    start.version = std::move(version);
    start.toolkit = std::move(toolkit);
    start.moduleLibrary = module.LoadedPath();
    start.emulator = module.IsEmulator();
    recorder.PanelStarted(start);
    if (bound) return true;
    recorder.ModuleLibraryFailed(*refusal);
    recorder.PanelClosed();
    report(*refusal);
    return false;
}

// showAndRun shows the window and runs the toolkit's event loop; its result
// is the program's exit status. "panel closed" is written however it ends.
template <typename Form, typename ShowAndRun>
int RunPanel(Form& form, const usb::binding::Avr309Library& module,
             station_log::recorder::StationRecorder& recorder, ShowAndRun showAndRun) {
    form.Load();
    if (form.HasFailed()) {
        recorder.PanelClosed();
        return kFailureStatus;
    }
    form.ShowModuleLibrary(module.LoadedPath(), module.IsEmulator());
    const int status = showAndRun();
    recorder.PanelClosed();
    return status;
}

}  // namespace kestrane::app
