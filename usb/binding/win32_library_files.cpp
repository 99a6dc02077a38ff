#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "os/system_message.h"
#include "usb/binding/avr309_library.h"
#include "usb/binding/library_files.h"

namespace kestrane::usb::binding {
namespace {

namespace fs = std::filesystem;

// Windows maps a library only into a process of the library's own machine.
constexpr WORD kOwnMachine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
constexpr WORD kOtherMachine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
// The vendor's library is of one architecture (KESTRANE_VENDOR_LIBRARY_BITS,
// from the build); this Kestrane may be of the other.
constexpr bool kVendorLibraryIsOther = KESTRANE_VENDOR_LIBRARY_BITS != sizeof(void*) * 8;

std::string PathOfModule(HMODULE module) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    return Utf8(fs::path(std::wstring(path, length)));
}

// "32-bit" and "64-bit" for the two machines Kestrane is built for.
std::string MachineName(WORD machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_I386: return "32-bit";
        case IMAGE_FILE_MACHINE_AMD64: return "64-bit";
        case IMAGE_FILE_MACHINE_ARM64: return "64-bit ARM";
        default: break;
    }
    char name[32];
    std::snprintf(name, sizeof name, "machine 0x%04x", static_cast<unsigned>(machine));
    return name;
}

// The Machine field of the file's COFF header; empty when the file is not a
// PE image.
std::optional<WORD> ReadMachine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    IMAGE_DOS_HEADER dos = {};
    if (!in.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    if (dos.e_lfanew < 0 || !in.seekg(dos.e_lfanew) ||
        !in.read(reinterpret_cast<char*>(&signature), sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !in.read(reinterpret_cast<char*>(&header), sizeof header)) {
        return {};
    }
    return header.Machine;
}

// Why this existing file did not load, after LoadLibraryEx failed with error.
std::string LoadFailureReason(const fs::path& file, DWORD error) {
    if (error == ERROR_BAD_EXE_FORMAT) {
        const std::optional<WORD> machine = ReadMachine(file);
        if (!machine) return "it is not a Windows library (error 193)";
        if (*machine != kOwnMachine) {
            std::string reason = "it is a " + MachineName(*machine) + " library, and this Kestrane is " +
                                 MachineName(kOwnMachine) +
                                 "; Windows loads a library only into a program of its own architecture";
            if (*machine == kOtherMachine) reason += ", so this one needs the " + MachineName(*machine) + " Kestrane";
            return reason;
        }
    }
    std::string reason = "error " + std::to_string(error) + " (" + os::SystemMessage(error) + ")";
    if (error == ERROR_MOD_NOT_FOUND) reason += ": a library it depends on is missing";
    return reason;
}

// KESTRANE_EMULATOR_SHORTCUT: the Start-menu entry's name, from the build;
// a zip makes none.
std::string EmulatorStep() {
    return "\n\nUntil then, kestrane.exe --emulator runs the panel on our emulator, without the module: "
           "\"" KESTRANE_EMULATOR_SHORTCUT
           "\" in the Start menu where the installer put it, or kestrane.exe --emulator in the folder a zip was "
           "unpacked to.";
}

// The other architecture's install folder, from its uninstall entry in that
// architecture's own registry view; empty when it is not installed.
std::string OtherInstallFolder() {
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" KESTRANE_OTHER_UNINSTALL_KEY;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | otherView, &opened) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t folder[MAX_PATH * 2] = {};
    DWORD type = 0;
    DWORD bytes = sizeof folder - sizeof(wchar_t);
    const LSTATUS status =
        RegQueryValueExW(opened, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    return Utf8(fs::path(std::wstring(folder, bytes / sizeof(wchar_t)).c_str()));
}

// Where the library goes when it needs the other architecture's Kestrane:
// beside that one's kestrane.exe, in its install folder when it is installed.
std::string OtherKestraneStep(const std::string& other) {
    const std::string installed = OtherInstallFolder();
    if (!installed.empty()) {
        return ", installed in " + installed + ": put the vendor's " + kLibraryFileName +
               " beside the kestrane.exe there.";
    }
    return " (" KESTRANE_OTHER_INSTALLER "), which is not installed here. Install the " + other +
           " Kestrane and put the vendor's " + kLibraryFileName + " beside its kestrane.exe.";
}

// What to do when the module library cannot be found or loaded by name. The
// vendor's library is of one architecture; where this Kestrane is of the
// other, that comes first.
std::string NextSteps(const fs::path& folder, bool wrongMachine) {
    const std::string own = MachineName(kOwnMachine);
    const std::string other = MachineName(kOtherMachine);
    std::string steps;
    if (kVendorLibraryIsOther) {
        steps = "The vendor's " + std::string(kLibraryFileName) + " is " + other + " and needs the " + other +
                " Kestrane" + OtherKestraneStep(other);
        if (!wrongMachine) {
            steps += " This " + own + " Kestrane loads only a " + own + " " + kLibraryFileName +
                     ", beside kestrane.exe in " + Utf8(folder) + ".";
        }
    } else if (wrongMachine) {
        const std::string installed = OtherInstallFolder();
        steps = installed.empty() ? "Install the " + other + " Kestrane and put the vendor's " + kLibraryFileName +
                                        " beside its kestrane.exe."
                                  : "The " + other + " Kestrane is installed in " + installed +
                                        ": put this library beside the kestrane.exe there.";
    } else {
        steps = "Put the vendor's " + std::string(kLibraryFileName) + " beside kestrane.exe, in " + Utf8(folder) +
                "; this " + own + " Kestrane loads only a " + own + " " + kLibraryFileName + " (a " + other +
                " one needs the " + other + " Kestrane).";
    }
    return steps + EmulatorStep();
}

// Where a search by name finds the file first: the program's folder, then
// System32 (no folder is added with AddDllDirectory).
std::optional<fs::path> SearchCandidate() {
    std::vector<fs::path> folders = {ExecutableFolder()};
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders.emplace_back(std::wstring(system, length));
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (!folder.empty() && fs::is_regular_file(folder / kLibraryFileName, error)) return folder / kLibraryFileName;
    }
    return {};
}

}  // namespace

const char* const kLibraryFileName = "AVR309.dll";

fs::path ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

OpenedLibrary OpenLibraryFile(const fs::path& file, std::string& reason) {
    // The file's own folder serves its dependencies, then the default
    // directories; never the current directory.
    const HMODULE module =
        LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        reason = LoadFailureReason(file, GetLastError());
        return {};
    }
    return {module, PathOfModule(module)};
}

OpenedLibrary OpenLibraryBySearch() {
    // The default directories are the program's folder, System32 and folders
    // added with AddDllDirectory; the current directory is not among them.
    const HMODULE module = LoadLibraryExW(L"AVR309.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module != nullptr) return {module, PathOfModule(module)};
    const DWORD error = GetLastError();
    const fs::path folder = ExecutableFolder();
    const std::optional<fs::path> candidate = SearchCandidate();
    if (!candidate) {
        throw ModuleLibraryError(std::string("The module library ") + kLibraryFileName +
                                 " was not found. Looked in the program's own folder (" + Utf8(folder) +
                                 ") and the Windows system folders, never the current directory.\n\n" +
                                 NextSteps(folder, false));
    }
    const std::optional<WORD> machine = error == ERROR_BAD_EXE_FORMAT ? ReadMachine(*candidate) : std::nullopt;
    throw ModuleLibraryError("The module library " + Utf8(*candidate) +
                             " could not be loaded: " + LoadFailureReason(*candidate, error) + ".\n\n" +
                             NextSteps(folder, machine == kOtherMachine));
}

std::string MissingEntriesNextStep(bool decorated) {
    const fs::path folder = ExecutableFolder();
    const std::string ask = decorated ? "\n\nAsk for a build that exports the plain names. " : "\n\n";
    if (kVendorLibraryIsOther) return ask + NextSteps(folder, false);
    return ask + "Put the vendor's " + kLibraryFileName + " in its place, beside kestrane.exe in " + Utf8(folder) +
           "." + EmulatorStep();
}

void* LookupEntry(void* handle, const char* entry) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), entry));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace kestrane::usb::binding
