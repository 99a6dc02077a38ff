/*
 * Finds the per-user state folder on POSIX systems, from XDG_STATE_HOME, then HOME, then the
 * password database.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "usb/emulator/state_base.h"

namespace kestrane::usb::emulator::platform {

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> UserStateBase(std::string& error) {
    // A relative XDG_STATE_HOME is invalid and ignored.
    if (auto stateHome = PathFromEnvironment("XDG_STATE_HOME"); stateHome && stateHome->is_absolute()) {
        return stateHome;
    }
    std::optional<std::filesystem::path> home = PathFromEnvironment("HOME");
    // A relative HOME ends the search with an error, while an unset or empty one goes on to the
    // password database.
    if (home && !home->is_absolute()) {
        error = "HOME is not an absolute path (" + home->string() + "); set it to one, or set AVR309_EMULATOR_DIR";
        return std::nullopt;
    }
    if (!home) {
        // getpwuid returns null for a user without an entry. What it points to may be overwritten
        // by a later call, so the path is copied at once.
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                          entry->pw_dir[0] == '/') {
            home = std::filesystem::path(entry->pw_dir);
        }
    }
    if (!home) {
        error = "no state folder: set AVR309_EMULATOR_DIR or HOME";
        return std::nullopt;
    }
    // A HOME of /home/me gives /home/me/.local/state; the folder is not created here.
    return *home / ".local" / "state";
}

}  // namespace kestrane::usb::emulator::platform
