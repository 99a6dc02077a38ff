#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "module_port.h"

namespace kestrane {

// Raised when the module's host library cannot be loaded or lacks an entry.
// The message names the file, the places searched and the missing entry.
// Messages and paths are UTF-8.
class ModuleLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The interface module's host library, AVR309, bound by name at run time.
// The file is loaded at the first call of any entry and each entry is looked
// up at its own first call, then held for the rest of the run. The file is
// searched for beside the executable and then in the system's standard places,
// never in the current directory.
class Avr309Library final : public ModulePort {
public:
    Avr309Library();
    ~Avr309Library() override;
    Avr309Library(const Avr309Library&) = delete;
    Avr309Library& operator=(const Avr309Library&) = delete;

    std::int32_t DoRS232Send(std::uint8_t data) override;
    std::int32_t DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override;
    std::int32_t DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override;
    std::int32_t DoGetInDataPort(std::uint8_t& data) override;

    // The full path of the file loaded; empty until the first call.
    std::string LoadedPath() const;

    // The library's file name on this platform: AVR309.dll or libAVR309.so.
    static const char* FileName();

private:
    struct Binding;
    std::unique_ptr<Binding> binding_;
};

}  // namespace kestrane
