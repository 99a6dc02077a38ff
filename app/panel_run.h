// The panel's run once the command line has named its module library, the
// same on both toolkits: every entry of the library bound, then window load
// on the module; a failure at either (told by report, or by the window's
// failure handler) ends the program before the window is shown; otherwise
// Label1 names the library, and the window is shown and runs until it
// closes.
#pragma once

#include <string>

#include "app/module_choice.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

// report tells a message as the window's failure handler does; showAndRun
// shows the window and runs the toolkit's event loop, and its result is the
// program's exit status.
template <typename Form, typename Report, typename ShowAndRun>
int RunPanel(Form& form, usb::binding::Avr309Library& module, Report report, ShowAndRun showAndRun) {
    // Bound before window load's EEPROM read, so that a library lacking any
    // entry is refused before a byte reaches the module, not at the first
    // call of that entry with the transmitter on air.
    try {
        module.Bind();
    } catch (const usb::binding::ModuleLibraryError& error) {
        report(std::string(error.what()));
        return kFailureStatus;
    }
    form.Load();
    if (form.HasFailed()) return kFailureStatus;
    form.ShowModuleLibrary(module.LoadedPath(), module.IsEmulator());
    return showAndRun();
}

}  // namespace kestrane::app
