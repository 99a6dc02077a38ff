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
        std::int32_t result = 0;
    };

    explicit CallLog(ModulePort& library) : library_(library) {}

    std::int32_t DoRS232Send(std::uint8_t data) override;
    std::int32_t DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override;
    std::int32_t DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override;
    std::int32_t DoGetInDataPort(std::uint8_t& data) override;

    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::int32_t Logged(const usb::protocol::Exchange& exchange, std::int32_t result);

    ModulePort& library_;
    std::vector<Call> calls_;
};

}  // namespace kestrane::bench
