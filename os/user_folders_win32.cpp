// The user's application data folders: the environment's %LOCALAPPDATA% or
// %APPDATA% when set, a relative value refused (it would put state under the
// current folder); when unset, the known folder Windows keeps for the user.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <utility>
#include <vector>

#include "os/user_folders.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {
namespace {

// Set and not empty.
std::optional<std::wstring> Variable(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length <= 1) return std::nullopt;
    std::vector<wchar_t> value(length);
    if (GetEnvironmentVariableW(name, value.data(), length) != length - 1) return std::nullopt;
    return std::wstring(value.data(), length - 1);
}

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) path = folder;
    CoTaskMemFree(folder);
    return path;
}

UserFolder ApplicationData(const wchar_t* variable, REFKNOWNFOLDERID id) {
    const std::string name = Utf8(variable);
    if (const std::optional<std::wstring> value = Variable(variable)) {
        // \folder, the current drive's root, is accepted; only a path from the
        // current folder is refused.
        const std::filesystem::path path(*value);
        if (path.has_root_directory()) return {path, {}};
        return {{}, name + " is not an absolute path (" + Utf8(*value) + "); set it to one"};
    }
    if (std::filesystem::path known = KnownFolder(id); known.has_root_directory()) return {std::move(known), {}};
    return {{}, "no folder for " + name + ": it is not set and Windows names none; set " + name};
}

}  // namespace

UserFolder UserStateFolder() { return ApplicationData(L"LOCALAPPDATA", FOLDERID_LocalAppData); }

UserFolder UserConfigurationFolder() { return ApplicationData(L"APPDATA", FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    if (std::optional<std::wstring> value = Variable(wideName.c_str())) return std::filesystem::path(*value);
    return std::nullopt;
}

}  // namespace kestrane::os
