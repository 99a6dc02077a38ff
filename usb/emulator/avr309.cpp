// The library's exports: each hands its call to the one emulated module and
// lets no exception cross into the caller.

#include "usb/emulator/avr309.h"

#include "usb/emulator/emulated_module.h"

namespace {

// Constructed at the first call that gets here, from inside Guarded's try. C++ lets one thread
// initialise a static local while others wait, and if the constructor throws, the next call tries
// again.
avr309emu::EmulatedModule& Module() {
    static avr309emu::EmulatedModule module;
    return module;
}

template <typename Call>
int32_t Guarded(Call call) noexcept {
    // Module() is evaluated inside the try too, so a failed construction becomes a result code.
    // Were an exception to leave this noexcept function, the program would terminate.
    try {
        return call(Module());
    } catch (...) {
        // An exception thrown after the work was done, such as while logging, ends here as well,
        // so this result does not prove that nothing changed.
        return avr309emu::kResultNotPresent;
    }
}

}  // namespace

extern "C" {

AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.SendSerialByte(data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.WriteEepromByte(address, data); });
}

AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data) {
    // The lambda copies the pointer, not the byte. A null pointer is passed on unchecked, because
    // the module judges it after logging has been set up.
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.ReadEepromByte(address, data); });
}

AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.ReadInputPort(data); });
}

AVR309_API int32_t AVR309_CALL DoGetInfraCode(uint8_t* code) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.ReadInfraredCode(code); });
}

AVR309_API int32_t AVR309_CALL DoSetDataPortDirection(uint8_t directions) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.SetPortDirection(directions); });
}

AVR309_API int32_t AVR309_CALL DoGetDataPortDirection(uint8_t* directions) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.ReadPortDirection(directions); });
}

AVR309_API int32_t AVR309_CALL DoSetOutDataPort(uint8_t data) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.SetOutputPort(data); });
}

AVR309_API int32_t AVR309_CALL DoGetOutDataPort(uint8_t* data) {
    return Guarded([=](avr309emu::EmulatedModule& module) { return module.ReadOutputPort(data); });
}

// Bypasses Guarded and the module, so it answers without a state folder and leaves no line in the
// call log. The literal has static storage: the caller must not free it.
AVR309_API const char* AVR309_CALL KestraneEmulatorIdentity(void) { return "Kestrane AVR309 emulator"; }

}  // extern "C"
