/*
 * Finds the per-user state folder on Windows from LOCALAPPDATA, read through the wide-character
 * API.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "usb/emulator/state_base.h"

namespace kestrane::usb::emulator::platform {

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // Without a buffer the call returns the size including the ending null, so 0 means unset and 1
    // an empty value.
    if (length <= 1) return std::nullopt;
    std::vector<wchar_t> value(length);
    // On success the count leaves the null out: a value of 10 characters gives 11 above and 10
    // here.
    if (GetEnvironmentVariableW(wideName.c_str(), value.data(), length) != length - 1) return std::nullopt;
    return std::filesystem::path(value.data());
}

std::optional<std::filesystem::path> UserStateBase(std::string& error) {
    std::optional<std::filesystem::path> base = PathFromEnvironment("LOCALAPPDATA");
    if (!base) {
        error = "no state folder: set AVR309_EMULATOR_DIR or LOCALAPPDATA";
    } else if (!base->has_root_directory()) {
        // A drive-relative path such as C:state ends here too, having a root name but no root
        // directory.
        error = "LOCALAPPDATA is not an absolute path (" + base->string() +
                "); set it to one, or set AVR309_EMULATOR_DIR";
        base.reset();
    }
    return base;
}

}  // namespace kestrane::usb::emulator::platform
