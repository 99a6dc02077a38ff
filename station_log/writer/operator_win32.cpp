// Who writes, on Windows: the computer's DNS host name, the user's logon
// name, and the user's local application data folder.
#include <windows.h>
#include <knownfolders.h>
#include <lmcons.h>
#include <shlobj.h>

#include "station_log/writer/station_log.h"
#include "station_log/writer/wide_text_win32.h"
#include "common/escaped_text.h"

namespace kestrane::station_log::writer {
namespace {

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return Utf8Of(std::wstring_view(name, size));
    size = sizeof name / sizeof name[0];
    if (GetComputerNameW(name, &size)) return Utf8Of(std::wstring_view(name, size));
    return {};
}

std::string UserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    // The size returned counts the terminating null.
    if (GetUserNameW(name, &size) && size > 0) return Utf8Of(std::wstring_view(name, size - 1));
    wchar_t variable[UNLEN + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", variable, UNLEN + 1);
    return length > 0 && length <= UNLEN ? Utf8Of(std::wstring_view(variable, length)) : "";
}

}  // namespace

Operator ThisOperator() { return {common::Escaped(HostName()), common::Escaped(UserName())}; }

std::filesystem::path DefaultFolder() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
        path = std::filesystem::path(folder) / L"Kestrane" / L"station-log";
    }
    CoTaskMemFree(folder);
    return path;
}

}  // namespace kestrane::station_log::writer
