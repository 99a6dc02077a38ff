#include "usb/binding/avr309_library.h"

#include "usb/protocol/avr309_entries.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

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
#include <glob.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#endif

// Where the installed emulator's library lies, seen from the program's folder.
#ifndef KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM
#define KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM "emulator"
#endif

namespace kestrane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kFileName = "AVR309.dll";
#else
constexpr const char* kFileName = "libAVR309.so";
#endif

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

#ifndef _WIN32
std::string JoinReasons(const std::vector<std::string>& reasons) {
    std::string joined;
    for (const std::string& reason : reasons) joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}
#endif

fs::path ExecutableFolder() {
#ifdef _WIN32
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
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : self.parent_path();
#endif
}

#ifndef _WIN32
// Only the search on Linux compares folders; Windows searches by itself.
bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}
#endif

bool IsRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

#ifdef _WIN32

std::string PathOfModule(HMODULE module) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    return Utf8(fs::path(std::wstring(path, length)));
}

#else

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

std::string PathOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(map->l_name, error);
    return error ? std::string{map->l_name} : resolved.string();
}

void SplitPathList(std::string_view list, std::vector<fs::path>& folders) {
    while (true) {
        const std::size_t end = list.find_first_of(":;");
        folders.emplace_back(std::string(list.substr(0, end)));
        if (end == std::string_view::npos) return;
        list.remove_prefix(end + 1);
    }
}

// The folders named in ld.so.conf and the files it includes, in order.
void AddConfiguredFolders(const fs::path& file, std::vector<fs::path>& folders, int depth = 0) {
    std::ifstream in(file);
    std::string line;
    while (depth < 8 && std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (!pattern.empty() && pattern.front() != '/') pattern = (file.parent_path() / pattern).string();
            glob_t matches{};
            if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                    AddConfiguredFolders(matches.gl_pathv[i], folders, depth + 1);
                }
            }
            globfree(&matches);
        } else if (line.front() == '/') {
            folders.emplace_back(line);
        }
    }
}

// Where the file is looked for, in order: beside the program, the library
// path's folders, the configured ones and the standard ones.
std::vector<fs::path> SearchFolders(const fs::path& ownFolder) {
    std::vector<fs::path> folders{ownFolder};
    if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH")) SplitPathList(libraryPath, folders);
    AddConfiguredFolders("/etc/ld.so.conf", folders);
#ifdef KESTRANE_SYSTEM_LIBRARY_FOLDER
    folders.emplace_back(KESTRANE_SYSTEM_LIBRARY_FOLDER);
#endif
#ifdef KESTRANE_LIBRARY_ARCHITECTURE
    for (const char* base : {"/lib/", "/usr/lib/"}) folders.emplace_back(std::string(base) + KESTRANE_LIBRARY_ARCHITECTURE);
#endif
    for (const char* standard : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) folders.emplace_back(standard);
    return folders;
}

#endif

}  // namespace

struct Avr309Library::Binding {
    ModuleLibraryChoice choice;
    void* handle = nullptr;
    std::string loadedPath;
    bool isEmulator = false;
    Avr309SendEntry send = nullptr;
    Avr309EepromWriteEntry eepromWrite = nullptr;
    Avr309EepromReadEntry eepromRead = nullptr;
    Avr309ReadByteEntry inDataPort = nullptr;

    ~Binding() {
        if (handle == nullptr) return;
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(handle));
#else
        dlclose(handle);
#endif
    }

    void Load() {
        switch (choice.source) {
            case ModuleLibraryChoice::Source::kSearch:
                LoadBySearch();
                break;
            case ModuleLibraryChoice::Source::kEmulator:
                LoadEmulator();
                break;
            case ModuleLibraryChoice::Source::kExactFile:
                LoadExactFile(choice.file, "The module library ");
                break;
        }
        isEmulator = Lookup(AVR309_EMULATOR_MARK) != nullptr;
    }

    void LoadEmulator() {
        const fs::path folder = EmulatorFolder();
        if (folder.empty()) {
            throw ModuleLibraryError(std::string("The emulator's module library ") + kFileName +
                                     " could not be loaded: there is no folder \"" +
                                     KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM + "\" beside the program (" +
                                     Utf8(ExecutableFolder()) + ") and no \"emulator\" folder in it.");
        }
        LoadExactFile(folder / kFileName, "The emulator's module library ");
    }

    void LoadExactFile(const fs::path& file, const std::string& what) {
        if (!file.is_absolute()) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: the path is not absolute.");
        }
        if (!IsRegularFile(file)) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: there is no such file.");
        }
        std::string reason;
        if (!Open(file, reason)) throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: " + reason + ".");
    }

    void LoadBySearch();
    bool Open(const fs::path& file, std::string& reason);
    void* Lookup(const char* entry);

    void* Find(const char* entry) {
        void* address = Lookup(entry);
        if (address == nullptr) {
            throw ModuleLibraryError("The module library " + loadedPath + " has no entry " + entry + ".");
        }
        return address;
    }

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

bool Avr309Library::Binding::Open(const fs::path& file, std::string& reason) {
    // The file's own folder serves its dependencies, then the default
    // directories; never the current directory.
    HMODULE module =
        LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        reason = "error " + std::to_string(GetLastError());
        return false;
    }
    handle = module;
    loadedPath = PathOfModule(module);
    return true;
}

void Avr309Library::Binding::LoadBySearch() {
    // The default directories are the program's folder, System32 and folders
    // added with AddDllDirectory; the current directory is not among them.
    HMODULE module = LoadLibraryExW(L"AVR309.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        throw ModuleLibraryError(std::string("The module library ") + kFileName + " could not be loaded (error " +
                                 std::to_string(error) + "). Looked in the program's own folder (" +
                                 Utf8(ExecutableFolder()) +
                                 ") and the Windows system folders, never the current directory.");
    }
    handle = module;
    loadedPath = PathOfModule(module);
}

void* Avr309Library::Binding::Lookup(const char* entry) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), entry));
}

#else

bool Avr309Library::Binding::Open(const fs::path& file, std::string& reason) {
    dlerror();
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reason = DlError();
        return false;
    }
    loadedPath = PathOfHandle(handle);
    if (loadedPath.empty()) loadedPath = file.string();
    return true;
}

void Avr309Library::Binding::LoadBySearch() {
    const fs::path ownFolder = ExecutableFolder();
    std::error_code error;
    const fs::path currentFolder = fs::current_path(error);
    std::vector<fs::path> tried;
    std::vector<std::string> reasons;

    // Each candidate is checked before it is mapped: loading runs its
    // initialisers, so a file in the current directory, or one reached
    // through a relative folder, must never get that far.
    for (const fs::path& folder : SearchFolders(ownFolder)) {
        if (!folder.is_absolute()) continue;
        if (std::any_of(tried.begin(), tried.end(), [&](const fs::path& seen) { return SameFolder(seen, folder); })) {
            continue;
        }
        tried.push_back(folder);
        const fs::path candidate = folder / kFileName;
        if (!IsRegularFile(candidate)) continue;
        const fs::path realFolder = fs::weakly_canonical(candidate, error).parent_path();
        const bool besideProgram = SameFolder(folder, ownFolder);
        if (!besideProgram && (SameFolder(folder, currentFolder) || SameFolder(realFolder, currentFolder))) {
            reasons.push_back("refused " + candidate.string() + " because it lies in the current directory");
            continue;
        }
        std::string reason;
        if (Open(candidate, reason)) return;
        reasons.push_back(reason);
    }
    throw ModuleLibraryError(std::string("The module library ") + kFileName + " could not be loaded. Looked in " +
                             (ownFolder.empty() ? std::string("(the program's folder is unknown)")
                                                : ownFolder.string()) +
                             ", then the standard search path's absolute folders (LD_LIBRARY_PATH, "
                             "/etc/ld.so.conf, /lib, /usr/lib), never the current directory" +
                             (reasons.empty() ? std::string(".") : ". (" + JoinReasons(reasons) + ")"));
}

void* Avr309Library::Binding::Lookup(const char* entry) {
    dlerror();
    return dlsym(handle, entry);
}

#endif

Avr309Library::Avr309Library(ModuleLibraryChoice choice) : binding_(std::make_unique<Binding>()) {
    binding_->choice = std::move(choice);
}

Avr309Library::~Avr309Library() = default;

std::int32_t Avr309Library::DoRS232Send(std::uint8_t data) {
    return binding_->Held(binding_->send, "DoRS232Send")(data);
}

std::int32_t Avr309Library::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    return binding_->Held(binding_->eepromWrite, "DoEEPROMWrite")(address, data);
}

std::int32_t Avr309Library::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    return binding_->Held(binding_->eepromRead, "DoEEPROMRead")(address, &data);
}

std::int32_t Avr309Library::DoGetInDataPort(std::uint8_t& data) {
    return binding_->Held(binding_->inDataPort, "DoGetInDataPort")(&data);
}

std::string Avr309Library::LoadedPath() const { return binding_->loadedPath; }

bool Avr309Library::IsEmulator() const { return binding_->isEmulator; }

const char* Avr309Library::FileName() { return kFileName; }

fs::path Avr309Library::EmulatorFolder() {
    const fs::path own = ExecutableFolder();
    if (own.empty()) return {};
    std::error_code error;
    for (const fs::path& candidate : {own / "emulator", own / KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM}) {
        if (fs::is_directory(candidate, error)) return fs::weakly_canonical(candidate, error);
    }
    return {};
}

}  // namespace kestrane
