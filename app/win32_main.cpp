// The panel on Windows: the same options, texts and exit statuses as on Qt,
// and the Win32 window runs until it closes.

#include <windows.h>

#include "app/panel_program.h"
#include "app/win32_start.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    kestrane::app::Win32Start start(instance, showCommand);
    return kestrane::app::RunPanelProgram(start, KESTRANE_VERSION);
}
