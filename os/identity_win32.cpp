/*
 * Asks Windows for the host and user names in UTF-16 and returns them as UTF-8. Each has a second
 * source to fall back on, and is empty when both fail.
 */
#include <windows.h>
#include <lmcons.h>

#include "os/identity.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return Utf8(std::wstring_view(name, size));
    // The failed call may have overwritten the size, so the full capacity is set again.
    size = sizeof name / sizeof name[0];
    if (GetComputerNameW(name, &size)) return Utf8(std::wstring_view(name, size));
    return {};
}

std::string UserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    // The size returned counts the terminating null.
    if (GetUserNameW(name, &size) && size > 0) return Utf8(std::wstring_view(name, size - 1));
    wchar_t variable[UNLEN + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", variable, UNLEN + 1);
    // For a value that does not fit, the call returns the size needed, which is above UNLEN, and
    // the value is ignored.
    return length > 0 && length <= UNLEN ? Utf8(std::wstring_view(variable, length)) : "";
}

}  // namespace kestrane::os
