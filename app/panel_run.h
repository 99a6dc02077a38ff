// The panel's run once the command line has named its module library, the
// same on both toolkits: every entry of the library bound before the window
// is made, then window load on the module; a failure at either (told by the
// report given, or by the window's failure handler) ends the program before
// the window is shown; otherwise Label1 names the library, and the window
// is shown and runs until it closes.
#pragma once

#include <string>

#include "app/module_choice.h"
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

// showAndRun shows the window and runs the toolkit's event loop; its result
// is the program's exit status.
template <typename Form, typename ShowAndRun>
int RunPanel(Form& form, const usb::binding::Avr309Library& module, ShowAndRun showAndRun) {
    form.Load();
    if (form.HasFailed()) return kFailureStatus;
    form.ShowModuleLibrary(module.LoadedPath(), module.IsEmulator());
    return showAndRun();
}

}  // namespace kestrane::app
