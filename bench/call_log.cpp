#include "bench/call_log.h"

namespace kestrane::bench {

using usb::protocol::Request;

std::int32_t CallLog::Logged(const usb::protocol::Exchange& exchange, std::int32_t result) {
    calls_.push_back({usb::protocol::Encode(exchange), result});
    return result;
}

std::int32_t CallLog::DoRS232Send(std::uint8_t data) {
    return Logged({Request::kSerialSend, 0, data}, library_.DoRS232Send(data));
}

std::int32_t CallLog::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    return Logged({Request::kEepromWrite, address, data}, library_.DoEEPROMWrite(address, data));
}

std::int32_t CallLog::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    return Logged({Request::kEepromRead, address, 0}, library_.DoEEPROMRead(address, data));
}

std::int32_t CallLog::DoGetInDataPort(std::uint8_t& data) {
    return Logged({Request::kInPort, 0, 0}, library_.DoGetInDataPort(data));
}

}  // namespace kestrane::bench
