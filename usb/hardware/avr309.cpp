// The four entries the panel loads by name. Each catches everything: no
// exception may cross into the caller.

#include "usb/hardware/avr309.h"

#include <exception>

#include "usb/hardware/usb_module.h"

namespace {

using kestrane::module::kInternalFailure;
using kestrane::module::Settings;
using kestrane::module::UsbModule;

// Made at the first call, so AVR309_DEVICE is read then.
UsbModule& Module() {
    static UsbModule module(Settings::FromEnvironment());
    return module;
}

template <typename Call>
std::int32_t Guarded(Call call) noexcept {
    try {
        return call(Module());
    } catch (...) {
        return kInternalFailure;
    }
}

}  // namespace

extern "C" {

AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data) {
    return Guarded([data](UsbModule& module) { return module.Send(data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data) {
    return Guarded([address, data](UsbModule& module) { return module.EepromWrite(address, data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data) {
    return Guarded([address, data](UsbModule& module) { return module.EepromRead(address, data); });
}

AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data) {
    return Guarded([data](UsbModule& module) { return module.GetInDataPort(data); });
}

}  // extern "C"
