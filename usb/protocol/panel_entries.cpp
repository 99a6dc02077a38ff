// The four entries the panel calls, exported by both libraries.

#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/entry_host.h"

using kestrane::usb::protocol::ModuleProtocol;
using kestrane::usb::protocol::RunEntry;

extern "C" {

// The braces describe the call to RunEntry (entry name, arguments, how many of them); the lambda
// makes the call itself on the protocol RunEntry supplies.
AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data) {
    return RunEntry({"DoRS232Send", {data}, 1}, [=](ModuleProtocol& protocol) { return protocol.DoRS232Send(data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data) {
    return RunEntry({"DoEEPROMWrite", {address, data}, 2},
                    [=](ModuleProtocol& protocol) { return protocol.DoEEPROMWrite(address, data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data) {
    // The count is 1 because only the address goes in; the output pointer follows separately, and
    // the lambda hands that same pointer on.
    return RunEntry({"DoEEPROMRead", {address}, 1, data, true},
                    [=](ModuleProtocol& protocol) { return protocol.DoEEPROMRead(address, data); });
}

AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data) {
    // No input arguments, hence the empty list and a count of 0.
    return RunEntry({"DoGetInDataPort", {}, 0, data, true},
                    [=](ModuleProtocol& protocol) { return protocol.DoGetInDataPort(data); });
}

}  // extern "C"
