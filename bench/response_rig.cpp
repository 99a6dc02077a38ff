/*
 * Brings up the fake module, mock bus, Qt, module library and call log in that order, each step
 * relying on earlier ones.
 */
#include "bench/response_rig.h"

#include <QGuiApplication>
#include <cstdlib>

#include "bench/response_session.h"

namespace kestrane::bench {

ResponseRig::ResponseRig(int& argc, char** argv, const std::string& moduleLibrary) {
    if (!testing::MockIsActive()) {
        throw SetupError("the umockdev preload is not active; run under umockdev-wrapper");
    }
    if (std::getenv("DISPLAY") == nullptr) throw SetupError("no X display (DISPLAY is not set); run under xvfb-run");
    // The window as the operator sees it: on X, not on an offscreen surface.
    qputenv("QT_QPA_PLATFORM", "xcb");

    // The channel digits are stored before the module is plugged in, so nothing on the bus can
    // read it without them.
    fake_.SetEeprom(0, kStoredTens);
    fake_.SetEeprom(1, kStoredUnits);
    bus_.emplace();
    bus_->Plug(fake_, 1, 2);

    // Qt picks its platform while the application is constructed, so QT_QPA_PLATFORM has to be set
    // before this.
    application_.emplace(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) throw SetupError("Qt is not on its xcb platform");
    library_.emplace(usb::binding::ModuleLibraryChoice::ExactFile(
        moduleLibrary.empty() ? std::string(KESTRANE_MODULE_LIBRARY_PATH) : moduleLibrary));
    calls_.emplace(*library_);
}

}  // namespace kestrane::bench
