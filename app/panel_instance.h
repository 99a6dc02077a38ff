// One panel per module: which lock a start takes once it has bound the
// module library, and what a second start is told. The lock itself is the
// OS layer's (os/instance_lock.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "usb/binding/avr309_library.h"

namespace kestrane::app {

struct PanelLockChoice {
    std::string name;   // os::InstanceLockName's
    std::string drive;  // what the panel drives, for a message: "the module library /usr/lib/libAVR309.so"
};

// From what was bound: on our emulator, the state folder it keeps its module
// in (two panels on one folder drive one emulated module); on any other
// library, the file loaded. emulatorFolder: the emulator's state folder as
// its library resolves it, or nullopt when it has none. Nullopt when nothing
// is bound (the binding says why) or the emulator has no state folder.
std::optional<PanelLockChoice> ChoosePanelLock(const usb::binding::Avr309Library& module,
                                               const std::optional<std::filesystem::path>& emulatorFolder);

// The same, with the emulator's state folder as its library finds it.
std::optional<PanelLockChoice> ChoosePanelLock(const usb::binding::Avr309Library& module);

// What a second start on the same module says.
std::string AlreadyRunningMessage(const PanelLockChoice& lock);

}  // namespace kestrane::app
