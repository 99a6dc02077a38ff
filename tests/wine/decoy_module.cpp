// Planted as AVR309.dll in the panel's current folder, a place the panel
// must never load the module library from. Should it be loaded all the
// same, it leaves the file AVR309.dll.loaded beside itself at once, before
// the panel could call anything, for the test to find.
#include <windows.h>

#include <cstdint>
#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH * 4);
    if (length == 0) return TRUE;
    const std::wstring marker = std::wstring(path, length) + L".loaded";
    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}

// The entries the panel binds to, so that nothing but the marker tells a
// wrongly loaded decoy from the module.
#define DECOY_ENTRY extern "C" __declspec(dllexport) std::int32_t __stdcall

DECOY_ENTRY DoRS232Send(std::uint8_t) { return 0; }
DECOY_ENTRY DoEEPROMWrite(std::uint16_t, std::uint8_t) { return 0; }
DECOY_ENTRY DoEEPROMRead(std::uint16_t, std::uint8_t* data) {
    *data = 255;
    return 0;
}
DECOY_ENTRY DoGetInDataPort(std::uint8_t* data) {
    *data = 0;
    return 0;
}
