#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <iterator>

#include "usb/binding/avr309_library.h"
#include "usb/binding/library_files.h"

namespace kestrane::usb::binding {
namespace {

namespace fs = std::filesystem;

std::string PathOfModule(HMODULE module) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    return Utf8(fs::path(std::wstring(path, length)));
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
        reason = "error " + std::to_string(GetLastError());
        return {};
    }
    return {module, PathOfModule(module)};
}

OpenedLibrary OpenLibraryBySearch() {
    // The default directories are the program's folder, System32 and folders
    // added with AddDllDirectory; the current directory is not among them.
    const HMODULE module = LoadLibraryExW(L"AVR309.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        throw ModuleLibraryError(std::string("The module library ") + kLibraryFileName +
                                           " could not be loaded (error " + std::to_string(error) +
                                           "). Looked in the program's own folder (" + Utf8(ExecutableFolder()) +
                                           ") and the Windows system folders, never the current directory.");
    }
    return {module, PathOfModule(module)};
}

void* LookupEntry(void* handle, const char* entry) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), entry));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace kestrane::usb::binding
