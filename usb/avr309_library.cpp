/*
 * Forwards the module's calls to a shared library bound at run time. Each call hands its slot in
 * Binding to Held, which loads the library if there is no handle yet, looks the entry up by name
 * and keeps the address for later calls. A failed load or lookup throws ModuleLibraryError out of
 * that call and leaves the slot null, so the next call tries again. The binding is filled in
 * without a lock, so calls that may still load or look up must not overlap.
 */
#include "avr309_library.h"

#include <filesystem>
#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

// The vendor's library uses the Windows standard calling convention on 32-bit
// Windows; everywhere else the platform's C convention.
#if defined(_WIN32) && !defined(_WIN64)
#define AVR309_CALL __stdcall
#else
#define AVR309_CALL
#endif

namespace kestrane {
namespace {

using SendEntry = std::int32_t(AVR309_CALL*)(std::uint8_t data);
using EepromWriteEntry = std::int32_t(AVR309_CALL*)(std::uint16_t address, std::uint8_t data);
using EepromReadEntry = std::int32_t(AVR309_CALL*)(std::uint16_t address, std::uint8_t* data);
using InDataPortEntry = std::int32_t(AVR309_CALL*)(std::uint8_t* data);

#ifdef _WIN32
constexpr const char* kFileName = "AVR309.dll";
constexpr const char* kSearchedPlaces =
    "the program's own folder and the Windows system folders (never the current directory)";
#else
constexpr const char* kFileName = "libAVR309.so";
#endif

namespace fs = std::filesystem;

#ifndef _WIN32
// The link names the running program whatever the current directory is. An empty result means it
// could not be read, and Load then skips the first place it would search.
fs::path ExecutableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : self.parent_path();
}

std::string DlError() {
    // Reading the error also clears it, so the pointer is kept and dlerror is not called twice.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// Asks the linker which file a handle stands for. The result is empty when it gives no name, and
// the linker's own spelling when the path cannot be resolved.
std::string PathOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(map->l_name, error);
    return error ? std::string{map->l_name} : resolved.string();
}

bool IsInFolder(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    // Compares the folders themselves, not their spelling, so two paths to one folder match. An
    // unknown, empty folder matches nothing.
    return !folder.empty() && fs::equivalent(fs::path(file).parent_path(), folder, error);
}
#endif

}  // namespace

struct Avr309Library::Binding {
    void* handle = nullptr;
    std::string loadedPath;
    SendEntry send = nullptr;
    EepromWriteEntry eepromWrite = nullptr;
    EepromReadEntry eepromRead = nullptr;
    InDataPortEntry inDataPort = nullptr;

    // Closing the library makes the addresses in the slots invalid, so they must not be copied out
    // to outlive the binding.
    ~Binding() {
        if (handle == nullptr) return;
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(handle));
#else
        dlclose(handle);
#endif
    }

    void Load();
    void* Find(const char* entry);

    // The slot's type decides the signature the address is cast to, and nothing checks it against
    // the library. Slot and name must therefore belong together.
    template <typename Entry>
    Entry Held(Entry& slot, const char* name) {
        if (slot == nullptr) {
            if (handle == nullptr) Load();
            slot = reinterpret_cast<Entry>(Find(name));
        }
        return slot;
    }
};

#ifdef _WIN32

void Avr309Library::Binding::Load() {
    // The default directories are the program's folder, System32 and folders
    // added with AddDllDirectory; the current directory is not among them.
    HMODULE module = LoadLibraryExW(L"AVR309.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        throw ModuleLibraryError(std::string("The module library ") + kFileName + " could not be loaded (error " +
                                 std::to_string(GetLastError()) + "). Looked in " + kSearchedPlaces + ".");
    }
    handle = module;
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    // UTF-8, so a folder name outside the ANSI code page comes through whole.
    const std::u8string utf8 = fs::path(std::wstring(path, length)).u8string();
    // u8string holds char8_t, which does not convert to std::string, so the bytes are copied one
    // by one.
    loadedPath.assign(utf8.begin(), utf8.end());
}

void* Avr309Library::Binding::Find(const char* entry) {
    // The name must match the export exactly, including case and without any calling-convention
    // decoration.
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), entry);
    if (address == nullptr) {
        throw ModuleLibraryError("The module library " + loadedPath + " has no entry " + entry + ".");
    }
    return reinterpret_cast<void*>(address);
}

#else

void Avr309Library::Binding::Load() {
    const fs::path ownFolder = ExecutableFolder();
    // Collects the failure of each place searched, joined by "; ", so the final message can
    // explain both.
    std::string reasons;

    // First the executable's own folder, by full path.
    if (!ownFolder.empty()) {
        const fs::path beside = ownFolder / kFileName;
        // Clears any older error, so that the text read after a failure belongs to this dlopen.
        dlerror();
        // RTLD_NOW makes unresolved functions fail here and not in the middle of a later call;
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
        handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) reasons = DlError();
    }
    // Then the dynamic linker's standard search. A file that search finds in
    // the current directory (an empty or "." entry in LD_LIBRARY_PATH) is
    // refused: anyone who can drop a file there would run code in the panel.
    if (handle == nullptr) {
        dlerror();
        // A name without a slash is what makes dlopen search the standard places.
        handle = dlopen(kFileName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            reasons += (reasons.empty() ? "" : "; ") + DlError();
        } else {
            std::error_code error;
            const fs::path found = PathOfHandle(handle);
            if (IsInFolder(found, fs::current_path(error)) && !IsInFolder(found, ownFolder)) {
                dlclose(handle);
                // Cleared so that the check below throws and the destructor does not close the
                // handle a second time.
                handle = nullptr;
                reasons += (reasons.empty() ? "" : "; ") + ("refused " + found.string() +
                                                            " because it lies in the current directory");
            }
        }
    }
    if (handle == nullptr) {
        throw ModuleLibraryError(std::string("The module library ") + kFileName + " could not be loaded. Looked in " +
                                 (ownFolder.empty() ? std::string("(the program's folder is unknown)")
                                                    : ownFolder.string()) +
                                 ", then the dynamic linker's standard search path (LD_LIBRARY_PATH, the "
                                 "ld.so cache, /lib, /usr/lib), never the current directory. (" +
                                 reasons + ")");
    }
    // Asked of the linker, because a search by bare name does not tell which file it found.
    loadedPath = PathOfHandle(handle);
}

void* Avr309Library::Binding::Find(const char* entry) {
    dlerror();
    void* address = dlsym(handle, entry);
    // A null address counts as missing, since Held takes a null slot to mean not looked up yet.
    if (address == nullptr) {
        throw ModuleLibraryError("The module library " + loadedPath + " has no entry " + entry + ".");
    }
    return address;
}

#endif

Avr309Library::Avr309Library() : binding_(std::make_unique<Binding>()) {}

// Defined here, where Binding is complete, because unique_ptr cannot delete an incomplete type.
Avr309Library::~Avr309Library() = default;

std::int32_t Avr309Library::DoRS232Send(std::uint8_t data) {
    return binding_->Held(binding_->send, "DoRS232Send")(data);
}

std::int32_t Avr309Library::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    // The 8-bit address is widened to the entry's 16 bits, so this class reaches only addresses 0
    // to 255.
    return binding_->Held(binding_->eepromWrite, "DoEEPROMWrite")(address, data);
}

std::int32_t Avr309Library::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    return binding_->Held(binding_->eepromRead, "DoEEPROMRead")(address, &data);
}

std::int32_t Avr309Library::DoGetInDataPort(std::uint8_t& data) {
    return binding_->Held(binding_->inDataPort, "DoGetInDataPort")(&data);
}

std::string Avr309Library::LoadedPath() const { return binding_->loadedPath; }

const char* Avr309Library::FileName() { return kFileName; }

}  // namespace kestrane
