#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "control/module_port.h"

namespace kestrane::usb::binding {

// Raised when the module's host library cannot be loaded or lacks entries.
// The message names the file, the places searched and every missing entry.
// Messages and paths are UTF-8.
class ModuleLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which module library the panel binds to.
struct ModuleLibraryChoice {
    enum class Source {
        kSearch,     // the module's host library, found by name (see Avr309Library)
        kEmulator,   // our emulator's library, from its own folder only
        kExactFile,  // exactly this file, an absolute path
    };
    Source source = Source::kSearch;
    std::filesystem::path file;  // kExactFile only

    static ModuleLibraryChoice Search() { return {}; }
    static ModuleLibraryChoice Emulator() { return {Source::kEmulator, {}}; }
    static ModuleLibraryChoice ExactFile(std::filesystem::path file) { return {Source::kExactFile, std::move(file)}; }
};

// What a path names, its links and ".." resolved as the system opens it
// (links first, so /a/link/../x is x beside the link's target).
struct NamedFile {
    enum class Kind {
        kRegular,     // a file that may be loaded
        kNotRegular,  // a directory, a device, a FIFO or a socket
        kUnreachable  // there is nothing there, or it cannot be looked at
    };
    Kind kind = Kind::kUnreachable;
    std::filesystem::path path;  // the real path; the path as given when unreachable
    std::string problem;         // why it cannot be loaded, as "it is a directory"; empty for kRegular
};
NamedFile LookAtFile(const std::filesystem::path& file);

// A path as messages show it: UTF-8, with bytes that are not UTF-8 and
// control characters written as \xNN (common::Escaped).
std::string Utf8(const std::filesystem::path& path);

// What the controller makes of one of the library's codes: done, not
// answering (AVR309_NOT_PRESENT, the poll's only failure), or refused for
// any other; the code itself is kept for messages and the log.
kestrane::ModuleReply ReplyOfCode(std::int32_t code);

// The interface module's host library, AVR309, bound by name at run time.
// Bind() loads the file and looks up all four entries the panel calls; a
// library lacking any of them is refused whole, so no byte goes out to a
// module the panel could not go on driving. Any entry's call binds first
// if Bind() was not called, so no call is ever made on a half-bound library.
//
// Found by name, the file is looked for beside the executable, then in the
// system's library folders (on Linux: the absolute folders of
// LD_LIBRARY_PATH, those of /etc/ld.so.conf, the library folder of the
// install the program belongs to and the standard ones). Nothing
// in the current directory, and nothing found through a relative folder, is
// ever mapped into the process; a candidate that cannot be loaded does not
// end the search.
class Avr309Library final : public kestrane::ModulePort {
public:
    explicit Avr309Library(ModuleLibraryChoice choice = {});
    ~Avr309Library() override;
    Avr309Library(const Avr309Library&) = delete;
    Avr309Library& operator=(const Avr309Library&) = delete;

    // Loads the file and looks up every entry; throws ModuleLibraryError,
    // naming the file and all the missing entries, and binds nothing then.
    // Once bound, does nothing.
    void Bind();

    // Each call's code is translated by ReplyOfCode.
    kestrane::ModuleReply DoRS232Send(std::uint8_t data) override;
    kestrane::ModuleReply DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override;
    kestrane::ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override;
    kestrane::ModuleReply DoGetInDataPort(std::uint8_t& data) override;

    // The full path of the file bound; empty until bound.
    std::string LoadedPath() const;

    // True once the file bound is our emulator (it carries the emulator's
    // mark, an entry the vendor's library does not have).
    bool IsEmulator() const;

    // The library's file name on this platform: AVR309.dll or libAVR309.so.
    static const char* FileName();

    // The folder the emulator's library is loaded from: "emulator" beside the
    // program, else the installed tree's private folder. Empty when neither
    // exists.
    static std::filesystem::path EmulatorFolder();

    // The state folder our emulator's library keeps its module in, by the
    // emulator's own rule; nullopt with `problem` set when there is none.
    static std::optional<std::filesystem::path> EmulatorStateFolder(std::string& problem);

private:
    struct Binding;
    std::unique_ptr<Binding> binding_;
};

}  // namespace kestrane::usb::binding
