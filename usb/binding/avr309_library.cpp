/*
 * Loads a module library on first use, resolves the four entries the panel calls and turns their
 * return codes into ModuleReply values. Each port call runs Bind() first, which opens the file
 * that the stored choice points to, looks up the entries and fills the shared Binding; later calls
 * go straight to the stored pointers. Opening, lookup and closing are left to the platform
 * functions of library_files.h, and the words for missing entries to missing_entries.h. A failed
 * attempt throws and leaves the Binding unchanged, so the next call starts again from the
 * beginning.
 */
#include "usb/binding/avr309_library.h"

#include <system_error>
#include <utility>
#include <vector>

#include "common/escaped_text.h"
#include "usb/binding/library_files.h"
#include "usb/binding/missing_entries.h"
#include "usb/emulator/state_folder_location.h"
#include "usb/protocol/avr309_entries.h"

// Where the installed emulator's library lies, seen from the program's folder.
#ifndef KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM
#define KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM "emulator"
#endif

namespace kestrane::usb::binding {
namespace {

namespace fs = std::filesystem;

// What a file of this type is, for a message; empty for a regular file.
std::string KindProblem(fs::file_type type) {
    switch (type) {
        case fs::file_type::regular: return {};
        case fs::file_type::directory: return "it is a directory";
        case fs::file_type::character: return "it is not a regular file (a character device)";
        case fs::file_type::block: return "it is not a regular file (a block device)";
        case fs::file_type::fifo: return "it is not a regular file (a FIFO)";
        case fs::file_type::socket: return "it is not a regular file (a socket)";
        // Takes in whatever is left, such as a type only the platform knows.
        default: return "it is not a regular file";
    }
}

// Owns a loaded file until its entries are all found.
struct LoadedFile {
    OpenedLibrary opened;

    LoadedFile() = default;
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;
    ~LoadedFile() {
        if (opened.handle != nullptr) CloseLibrary(opened.handle);
    }
    // Leaves null behind, so the destructor that runs next does not close a library that now
    // belongs to Binding.
    void* Release() { return std::exchange(opened.handle, nullptr); }
};

}  // namespace

// Owns the library for as long as the Avr309Library lives. The four entry pointers lead into the
// mapped file and are void once the handle is closed; copying is deleted because two owners would
// each close the same handle.
struct Avr309Library::Binding {
    ModuleLibraryChoice choice;
    void* handle = nullptr;
    std::string loadedPath;
    bool isEmulator = false;
    Avr309SendEntry send = nullptr;
    Avr309EepromWriteEntry eepromWrite = nullptr;
    Avr309EepromReadEntry eepromRead = nullptr;
    Avr309ReadByteEntry inDataPort = nullptr;

    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() {
        if (handle != nullptr) CloseLibrary(handle);
    }

    // Every entry is looked up before any is kept: a library that lacks
    // one is refused whole, naming all it lacks, and nothing stays loaded.
    void Bind() {
        if (handle != nullptr) return;
        // From here to Release() the library belongs to this local, so a throw on the way unloads
        // it.
        LoadedFile file;
        file.opened = Load();
        std::vector<std::string> missing;
        // Notes a missing name and carries on, so the list comes out in the order of the four
        // lookups below.
        const auto find = [&](const char* name) {
            void* const address = LookupEntry(file.opened.handle, name);
            if (address == nullptr) missing.emplace_back(name);
            return address;
        };
        // The lookup gives a bare address, and nothing checks the function behind it against the
        // type it is cast to; the types must match the library's real signatures. A name looked up
        // here must also stand in kBoundEntries, or DecoratedNames() returns nothing for it.
        const auto foundSend = reinterpret_cast<Avr309SendEntry>(find("DoRS232Send"));
        const auto foundWrite = reinterpret_cast<Avr309EepromWriteEntry>(find("DoEEPROMWrite"));
        const auto foundRead = reinterpret_cast<Avr309EepromReadEntry>(find("DoEEPROMRead"));
        const auto foundInPort = reinterpret_cast<Avr309ReadByteEntry>(find("DoGetInDataPort"));
        if (!missing.empty()) {
            // The library is still open at this point, which the decorated lookups need; the throw
            // then closes it.
            MissingEntries found{file.opened.path, missing, DecoratedInPlaceOf(file.opened.handle, missing)};
            throw ModuleLibraryError(MissingEntriesMessage(found, MissingEntriesNextStep(!found.decorated.empty())));
        }
        send = foundSend;
        eepromWrite = foundWrite;
        eepromRead = foundRead;
        inDataPort = foundInPort;
        // Looked up directly and not through find(), since lacking the mark is no reason to refuse
        // a library.
        isEmulator = LookupEntry(file.opened.handle, AVR309_EMULATOR_MARK) != nullptr;
        loadedPath = std::move(file.opened.path);
        // Set last: a non-null handle makes later calls return at the top of Bind(), so everything
        // else must be in place by now.
        handle = file.Release();
    }

    // Decorated names are looked up only to say so: an entry is bound by
    // its plain name alone.
    static std::vector<std::string> DecoratedInPlaceOf(void* handle, const std::vector<std::string>& missing) {
        std::vector<std::string> decorated;
        for (const std::string& entry : missing) {
            for (const std::string& name : DecoratedNames(entry)) {
                if (LookupEntry(handle, name.c_str()) != nullptr) decorated.push_back(name);
            }
        }
        return decorated;
    }

    OpenedLibrary Load() const {
        switch (choice.source) {
            case ModuleLibraryChoice::Source::kSearch: return OpenLibraryBySearch();
            case ModuleLibraryChoice::Source::kEmulator: return LoadEmulator();
            // Leaves the switch for the shared return below, which also serves a value outside the
            // enum.
            case ModuleLibraryChoice::Source::kExactFile: break;
        }
        return LoadExactFile(choice.file, "The module library ");
    }

    // When the emulator's folder is absent this throws; it does not fall back to the search by
    // name.
    static OpenedLibrary LoadEmulator() {
        const fs::path folder = EmulatorFolder();
        if (folder.empty()) {
            throw ModuleLibraryError(std::string("The emulator's module library ") + kLibraryFileName +
                                     " could not be loaded: there is no folder \"" +
                                     KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM + "\" beside the program (" +
                                     Utf8(ExecutableFolder()) + ") and no \"emulator\" folder in it.");
        }
        return LoadExactFile(folder / kLibraryFileName, "The emulator's module library ");
    }

    // The checks come before the load because loading already runs the library's initialisers. The
    // text in what opens each message and ends with a space, since the path follows it directly.
    static OpenedLibrary LoadExactFile(const fs::path& file, const std::string& what) {
        // A relative path would depend on the current directory, and a bare file name would set
        // off the loader's own search.
        if (!file.is_absolute()) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: the path is not absolute.");
        }
        const NamedFile named = LookAtFile(file);
        if (named.kind != NamedFile::Kind::kRegular) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: " + named.problem + ".");
        }
        std::string reason;
        // Opens the resolved path that was just examined, while the messages show the path as the
        // caller gave it.
        OpenedLibrary opened = OpenLibraryFile(named.path, reason);
        if (opened.handle == nullptr) {
            throw ModuleLibraryError(what + Utf8(file) + " could not be loaded: " + reason + ".");
        }
        return opened;
    }
};

// Only stores the choice. Nothing is loaded yet, so a missing library shows up at the first Bind()
// or port call and not here.
Avr309Library::Avr309Library(ModuleLibraryChoice choice) : binding_(std::make_unique<Binding>()) {
    binding_->choice = std::move(choice);
}

// Defaulted here and not in the header because unique_ptr needs the complete Binding type to
// delete it.
Avr309Library::~Avr309Library() = default;

void Avr309Library::Bind() { binding_->Bind(); }

ModuleReply ReplyOfCode(std::int32_t code) {
    switch (code) {
        case AVR309_DONE: return {ModuleReply::Outcome::kDone, code};
        case AVR309_NOT_PRESENT: return {ModuleReply::Outcome::kNotAnswering, code};
        default: return {ModuleReply::Outcome::kRefused, code};
    }
}

ModuleReply Avr309Library::DoRS232Send(std::uint8_t data) {
    Bind();
    return ReplyOfCode(binding_->send(data));
}

ModuleReply Avr309Library::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    Bind();
    return ReplyOfCode(binding_->eepromWrite(address, data));
}

ModuleReply Avr309Library::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    Bind();
    // The library writes through this pointer itself, so the reply's outcome has to be checked
    // before data is used.
    return ReplyOfCode(binding_->eepromRead(address, &data));
}

ModuleReply Avr309Library::DoGetInDataPort(std::uint8_t& data) {
    Bind();
    return ReplyOfCode(binding_->inDataPort(&data));
}

std::string Avr309Library::LoadedPath() const { return binding_->loadedPath; }

bool Avr309Library::IsEmulator() const { return binding_->isEmulator; }

const char* Avr309Library::FileName() { return kLibraryFileName; }

fs::path Avr309Library::EmulatorFolder() {
    const fs::path own = ExecutableFolder();
    // With an empty folder the candidates below would become relative paths, tested against the
    // current directory.
    if (own.empty()) return {};
    std::error_code error;
    for (const fs::path& candidate : {own / "emulator", own / KESTRANE_EMULATOR_FOLDER_FROM_PROGRAM}) {
        // On an error weakly_canonical() returns an empty path, which callers read as no folder
        // found.
        if (fs::is_directory(candidate, error)) return fs::weakly_canonical(candidate, error);
    }
    return {};
}

std::optional<fs::path> Avr309Library::EmulatorStateFolder(std::string& problem) {
    return emulator::ResolveStateFolder(problem);
}

NamedFile LookAtFile(const fs::path& file) {
    std::error_code error;
    // Fails when the path does not exist, which includes a link whose target is gone; on success
    // the status below is that of the real file and not of a link.
    const fs::path real = fs::canonical(file, error);
    if (error) {
        const bool absent = error == std::errc::no_such_file_or_directory;
        return {NamedFile::Kind::kUnreachable, file, absent ? "there is no such file" : error.message()};
    }
    const fs::file_type type = fs::status(real, error).type();
    if (error) return {NamedFile::Kind::kUnreachable, file, error.message()};
    std::string problem = KindProblem(type);
    // An empty text from KindProblem() is what marks a regular file, so a new case there must
    // return words unless the type may be loaded.
    const auto kind = problem.empty() ? NamedFile::Kind::kRegular : NamedFile::Kind::kNotRegular;
    return {kind, real, std::move(problem)};
}

std::string Utf8(const fs::path& path) {
    // u8string() holds char8_t, which does not convert to std::string, hence the copy byte by
    // byte.
    const std::u8string bytes = path.u8string();
    return common::Escaped(std::string(bytes.begin(), bytes.end()));
}

}  // namespace kestrane::usb::binding
