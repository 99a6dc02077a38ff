#include "app/panel_instance.h"

#include "os/instance_lock.h"

namespace kestrane::app {

using usb::binding::Avr309Library;

namespace {

// The binding names the file it loaded in UTF-8.
std::filesystem::path PathOfUtf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

}  // namespace

std::optional<PanelLockChoice> ChoosePanelLock(const Avr309Library& module,
                                               const std::optional<std::filesystem::path>& emulatorFolder) {
    const std::string loaded = module.LoadedPath();
    if (loaded.empty()) return std::nullopt;
    if (!module.IsEmulator()) {
        // The lock's name follows links, so every path to the file gives one lock.
        return PanelLockChoice{os::InstanceLockName(os::LockedThing::kModuleLibrary, PathOfUtf8(loaded)),
                               "the module library " + loaded};
    }
    // Without a state folder the emulator answers nothing: no module to share.
    if (!emulatorFolder) return std::nullopt;
    return PanelLockChoice{os::InstanceLockName(os::LockedThing::kStateFolder, *emulatorFolder),
                           "the emulator's state folder " + usb::binding::Utf8(*emulatorFolder)};
}

std::optional<PanelLockChoice> ChoosePanelLock(const Avr309Library& module) {
    std::string problem;
    return ChoosePanelLock(module, Avr309Library::EmulatorStateFolder(problem));
}

std::string AlreadyRunningMessage(const PanelLockChoice& lock) {
    return "Another Kestrane panel is already running on " + lock.drive +
           ". Only one panel may drive a module: use that panel, or close it before starting this one.";
}

}  // namespace kestrane::app
