// The panel's run once the command line has named its module library, the
// same on both toolkits: window load on the module; a failure there (told
// already by the window's failure handler) ends the program before the
// window is shown; otherwise Label1 names the library, and the window is
// shown and runs until it closes.
#pragma once

#include "app/module_choice.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {

// showAndRun shows the window and runs the toolkit's event loop; its result
// is the program's exit status.
template <typename Form, typename ShowAndRun>
int RunPanel(Form& form, const Avr309Library& module, ShowAndRun showAndRun) {
    form.Load();
    if (form.HasFailed()) return kFailureStatus;
    form.ShowModuleLibrary(module.LoadedPath(), module.IsEmulator());
    return showAndRun();
}

}  // namespace kestrane::app
