#include "app/panel_instance.h"

#include "os/instance_lock.h"

namespace kestrane::app {

using usb::binding::Avr309Library;
using usb::binding::ModuleLibraryChoice;

std::optional<PanelLockChoice> ChoosePanelLock(const ModuleLibraryChoice& choice,
                                               const std::optional<std::filesystem::path>& emulatorFolder) {
    const std::filesystem::path named = Avr309Library::FileToBind(choice);
    if (named.empty()) return std::nullopt;
    // The file itself, as the system loads it: a link (libAVR309.so to its
    // versioned file) is read through, not refused.
    const usb::binding::NamedFile found = usb::binding::LookAtFile(named);
    const std::filesystem::path& file = found.kind == usb::binding::NamedFile::Kind::kRegular ? found.path : named;
    const bool emulator =
        choice.source == ModuleLibraryChoice::Source::kEmulator || Avr309Library::CarriesEmulatorMark(file);
    if (!emulator) {
        return PanelLockChoice{os::InstanceLockName(os::LockedThing::kModuleLibrary, file),
                               "the module library " + usb::binding::Utf8(file)};
    }
    // Without a state folder the emulator answers nothing: no module to share.
    if (!emulatorFolder) return std::nullopt;
    return PanelLockChoice{os::InstanceLockName(os::LockedThing::kStateFolder, *emulatorFolder),
                           "the emulator's state folder " + usb::binding::Utf8(*emulatorFolder)};
}

std::optional<PanelLockChoice> ChoosePanelLock(const ModuleLibraryChoice& choice) {
    std::string problem;
    return ChoosePanelLock(choice, Avr309Library::EmulatorStateFolder(problem));
}

std::string AlreadyRunningMessage(const PanelLockChoice& lock) {
    return "Another Kestrane panel is already running on " + lock.drive +
           ". Only one panel may drive a module: use that panel, or close it before starting this one.";
}

}  // namespace kestrane::app
