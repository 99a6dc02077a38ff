// The panel on Qt: Qt takes its own options, the program the rest, and the
// window runs until it closes.

#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/panel_program.h"
#include "app/qt_start.h"

int main(int argc, char* argv[]) {
#if defined(__GLIBC__)
    // One heap for every thread, set before any thread starts: the log's
    // writer and Qt's event reader allocate little, and an arena of their
    // own would keep some 40 to 100 KiB each resident for it.
    mallopt(M_ARENA_MAX, 1);
#endif
    kestrane::app::QtStart start(argc, argv);
    return kestrane::app::RunPanelProgram(start, KESTRANE_VERSION);
}
