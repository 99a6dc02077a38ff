#pragma once

// The panel's calls of the module library, in order, with their results:
// what the panel asked for, to set beside what reached the module.

#include <cstdint>
#include <vector>

#include "control/module_port.h"
#include "tests/support/fake_module.h"

namespace kestrane::bench {

class CallLog final : public ModulePort {
public:
    struct Call {
        testing::WireRequest request;  // as it goes on the wire
        std::int32_t result = 0;       // the library's code
    };

    explicit CallLog(ModulePort& library) : library_(library) {}

    ModuleReply DoRS232Send(std::uint8_t data) override;
    ModuleReply DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override;
    ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override;
    ModuleReply DoGetInDataPort(std::uint8_t& data) override;

    const std::vector<Call>& Calls() const { return calls_; }

private:
    ModuleReply Logged(const usb::protocol::Exchange& exchange, const ModuleReply& reply);

    ModulePort& library_;
    std::vector<Call> calls_;
};

}  // namespace kestrane::bench
