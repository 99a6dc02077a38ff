// The panel on Qt: Qt takes its own options, the program the rest, and the
// window runs until it closes.

#include "app/panel_program.h"
#include "app/qt_start.h"

int main(int argc, char* argv[]) {
    kestrane::app::QtStart start(argc, argv);
    return kestrane::app::RunPanelProgram(start, KESTRANE_VERSION);
}
