#include "usb/emulator/state_folder_location.h"

#include "os/user_folders.h"

namespace kestrane::usb::emulator {

std::optional<std::filesystem::path> ResolveStateFolder(std::string& error) {
    if (auto chosen = os::PathFromEnvironment("AVR309_EMULATOR_DIR")) {
        // On Windows \folder (the current drive's root) is accepted; only
        // what starts from the current folder is refused.
        if (chosen->has_root_directory()) return chosen;
        error =
            "AVR309_EMULATOR_DIR is not an absolute path (" + chosen->string() + "); give the state folder's full path";
        return std::nullopt;
    }
    const os::UserFolder state = os::UserStateFolder();
    if (!state.path.empty()) return state.path / "avr309-emulator";
    error = state.problem + ", or set AVR309_EMULATOR_DIR";
    return std::nullopt;
}

}  // namespace kestrane::usb::emulator
