// The five entries that only the emulator's library exports, and its mark.

#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/entry_host.h"

using kestrane::usb::protocol::ModuleProtocol;
using kestrane::usb::protocol::RunEntry;

extern "C" {

AVR309_API int32_t AVR309_CALL DoGetInfraCode(uint8_t* code) {
    // The fields are the entry's name, its arguments, their count, the byte to fill and whether
    // the log shows that byte. RunEntry catches exceptions, so no try is needed here.
    return RunEntry({"DoGetInfraCode", {}, 0, code, true},
                    [=](ModuleProtocol& protocol) { return protocol.DoGetInfraCode(code); });
}

AVR309_API int32_t AVR309_CALL DoSetDataPortDirection(uint8_t directions) {
    // The count of 1 makes the log print the argument; with no byte to fill, the line ends at the
    // result.
    return RunEntry({"DoSetDataPortDirection", {directions}, 1},
                    [=](ModuleProtocol& protocol) { return protocol.DoSetDataPortDirection(directions); });
}

AVR309_API int32_t AVR309_CALL DoGetDataPortDirection(uint8_t* directions) {
    // The action runs before RunEntry returns, so the caller's pointer need be valid just for this
    // call.
    return RunEntry({"DoGetDataPortDirection", {}, 0, directions, true},
                    [=](ModuleProtocol& protocol) { return protocol.DoGetDataPortDirection(directions); });
}

AVR309_API int32_t AVR309_CALL DoSetOutDataPort(uint8_t data) {
    return RunEntry({"DoSetOutDataPort", {data}, 1},
                    [=](ModuleProtocol& protocol) { return protocol.DoSetOutDataPort(data); });
}

AVR309_API int32_t AVR309_CALL DoGetOutDataPort(uint8_t* data) {
    return RunEntry({"DoGetOutDataPort", {}, 0, data, true},
                    [=](ModuleProtocol& protocol) { return protocol.DoGetOutDataPort(data); });
}

// Does not go through RunEntry, so it takes no lock, needs no state folder and logs nothing.
AVR309_API const char* AVR309_CALL KestraneEmulatorIdentity(void) { return "Kestrane AVR309 emulator"; }

}  // extern "C"
