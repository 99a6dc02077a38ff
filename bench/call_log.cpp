/*
 * Forwards each module call to the wrapped library, then records the request in wire form beside
 * the code the library returned.
 */
#include "bench/call_log.h"

namespace kestrane::bench {

using usb::protocol::Request;

ModuleReply CallLog::Logged(const usb::protocol::Exchange& exchange, const ModuleReply& reply) {
    // The reply is an argument, so the library has already returned by now: entries stand in the
    // order calls finish.
    calls_.push_back({usb::protocol::Encode(exchange), reply.code});
    return reply;
}

ModuleReply CallLog::DoRS232Send(std::uint8_t data) {
    return Logged({Request::kSerialSend, 0, data}, library_.DoRS232Send(data));
}

ModuleReply CallLog::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    return Logged({Request::kEepromWrite, address, data}, library_.DoEEPROMWrite(address, data));
}

ModuleReply CallLog::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    // A byte read reaches the caller through data alone; the logged request carries 0 in its
    // place.
    return Logged({Request::kEepromRead, address, 0}, library_.DoEEPROMRead(address, data));
}

ModuleReply CallLog::DoGetInDataPort(std::uint8_t& data) {
    return Logged({Request::kInPort, 0, 0}, library_.DoGetInDataPort(data));
}

}  // namespace kestrane::bench
