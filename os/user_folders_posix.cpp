// The XDG rule: an absolute $XDG_*_HOME, a relative one being invalid and
// ignored; else the folder under HOME. A relative HOME is refused rather than
// replaced, so the user sees the mistake; an unset HOME is taken from the
// password database, as a login would set it.
#include <cstdlib>
#include <optional>

#include "os/password_database_posix.h"
#include "os/user_folders.h"

namespace kestrane::os {
namespace {

// Set and not empty.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

UserFolder Home() {
    if (const std::optional<std::string> home = Variable("HOME")) {
        if (IsAbsolute(*home)) return {*home, {}};
        return {{}, "HOME is not an absolute path (" + *home + "); set it to one"};
    }
    const PasswordEntry listed = ThisUsersPasswordEntry();
    if (IsAbsolute(listed.home)) return {listed.home, {}};
    return {{}, "no home folder: HOME is not set and the password database names none; set HOME"};
}

UserFolder BaseFolder(const char* variable, const char* underHome) {
    if (const std::optional<std::string> own = Variable(variable); own && IsAbsolute(*own)) return {*own, {}};
    UserFolder home = Home();
    if (!home.path.empty()) home.path /= underHome;
    return home;
}

}  // namespace

UserFolder UserStateFolder() { return BaseFolder("XDG_STATE_HOME", ".local/state"); }

UserFolder UserConfigurationFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    if (std::optional<std::string> value = Variable(name)) return std::filesystem::path(*value);
    return std::nullopt;
}

}  // namespace kestrane::os
