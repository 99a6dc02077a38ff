#include "usb/binding/avr309_library.h"

#include <system_error>
#include <utility>

#include "usb/binding/library_files.h"
#include "usb/protocol/avr309_entries.h"

// Where the installed emulator's library lies, seen from the program's folder.
#ifndef KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM
#define KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM "emulator"
#endif

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using usb::binding::CloseLibrary;
using usb::binding::ExecutableFolder;
using usb::binding::kLibraryFileName;
using usb::binding::LookupEntry;
using usb::binding::OpenedLibrary;
using usb::binding::OpenLibraryBySearch;
using usb::binding::OpenLibraryFile;
using usb::binding::Utf8;

bool IsRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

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
        if (handle != nullptr) CloseLibrary(handle);
    }

    void Load() {
        switch (choice.source) {
            case ModuleLibraryChoice::Source::kSearch:
                Take(OpenLibraryBySearch());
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
            throw ModuleLibraryError(std::string("The emulator's module library ") + kLibraryFileName +
                                     " could not be loaded: there is no folder \"" +
                                     KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM + "\" beside the program (" +
                                     Utf8(ExecutableFolder()) + ") and no \"emulator\" folder in it.");
        }
        LoadExactFile(folder / kLibraryFileName, "The emulator's module library ");
    }

    void LoadExactFile(const fs::path& file, const std::string& what) {
        if (!file.is_absolute()) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: the path is not absolute.");
        }
        if (!IsRegularFile(file)) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: there is no such file.");
        }
        std::string reason;
        OpenedLibrary opened = OpenLibraryFile(file, reason);
        if (opened.handle == nullptr) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: " + reason + ".");
        }
        Take(std::move(opened));
    }

    void Take(OpenedLibrary opened) {
        handle = opened.handle;
        loadedPath = std::move(opened.path);
    }

    void* Lookup(const char* entry) { return LookupEntry(handle, entry); }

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

const char* Avr309Library::FileName() { return kLibraryFileName; }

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

namespace kestrane::usb::binding {

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace kestrane::usb::binding
