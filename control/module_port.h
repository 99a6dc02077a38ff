#pragma once

#include <cstdint>

#include "usb/protocol/avr309_entries.h"

namespace kestrane {

// The four entries of the interface module's host library that the controller
// calls. Results are the library's own codes; only DoGetInDataPort's is read,
// where AVR309_NOT_PRESENT means the module does not answer.
class ModulePort {
public:
    virtual ~ModulePort() = default;

    virtual std::int32_t DoRS232Send(std::uint8_t data) = 0;
    virtual std::int32_t DoEEPROMWrite(std::uint8_t address, std::uint8_t data) = 0;
    // Places the byte read into data; a failed read may leave data as it was.
    virtual std::int32_t DoEEPROMRead(std::uint8_t address, std::uint8_t& data) = 0;
    virtual std::int32_t DoGetInDataPort(std::uint8_t& data) = 0;
};

}  // namespace kestrane
