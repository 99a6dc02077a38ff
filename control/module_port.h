#pragma once

#include <cstdint>

namespace kestrane {

// What the module made of one call. The controller reads only whether the
// poll was answered; the code is the module library's own number for the
// call, carried unread so that messages and the log can name it.
struct ModuleReply {
    enum class Outcome : std::uint8_t {
        kDone,          // the module did what was asked
        kNotAnswering,  // there is no module to reach: absent, unplugged, silent
        kRefused,       // reached, but the call was not done
    };

    Outcome outcome = Outcome::kDone;
    std::int32_t code = 0;

    bool Done() const { return outcome == Outcome::kDone; }
    bool NotAnswering() const { return outcome == Outcome::kNotAnswering; }
};

// The four entries of the interface module's host library that the controller
// calls, each telling what came of it.
class ModulePort {
public:
    virtual ~ModulePort() = default;

    virtual ModuleReply DoRS232Send(std::uint8_t data) = 0;
    virtual ModuleReply DoEEPROMWrite(std::uint8_t address, std::uint8_t data) = 0;
    // Places the byte read into data; a failed read may leave data as it was.
    virtual ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) = 0;
    virtual ModuleReply DoGetInDataPort(std::uint8_t& data) = 0;
};

}  // namespace kestrane
