#ifndef KESTRANE_USB_PROTOCOL_AVR309_ENTRIES_H
#define KESTRANE_USB_PROTOCOL_AVR309_ENTRIES_H

/* The entries of the interface module's host library AVR309, as both of our
 * libraries export them and as the panel's binding calls them.
 *
 * The real module's library (usb/hardware, Linux) exports the first four;
 * the emulator's library (usb/emulator) all nine and its mark. A byte the
 * caller passes in is written only when the result is AVR309_DONE. */

#include <stdint.h>

#if defined(_WIN32)
#define AVR309_CALL __stdcall
#if defined(AVR309_BUILDING_LIBRARY) && defined(_MSC_VER)
#define AVR309_API /* a .def file gives the plain names */
#elif defined(AVR309_BUILDING_LIBRARY)
#define AVR309_API __declspec(dllexport) /* with --kill-at for plain names */
#else
#define AVR309_API __declspec(dllimport)
#endif
#else
#define AVR309_CALL
#define AVR309_API __attribute__((visibility("default")))
#endif

/* The results of every entry. DoGetInDataPort, the link check, gives only
 * AVR309_DONE, AVR309_NOT_PRESENT (for every module that cannot be used) or
 * AVR309_BAD_ARGUMENT. */
enum Avr309Result {
    AVR309_DONE = 0,
    /* No module, unplugged, gone during the call, no answer in time, found
     * but not accessible; the emulated module also when its EEPROM file is
     * damaged. */
    AVR309_NOT_PRESENT = 1,
    /* The module refused the request (it stalled) or answered short; the
     * emulated module's EEPROM reads fail this way when told to. */
    AVR309_REFUSED = 2,
    /* A null pointer, or an EEPROM address above 511. */
    AVR309_BAD_ARGUMENT = 3,
    /* The transfer failed on the wire, or libusb failed otherwise. */
    AVR309_TRANSFER_FAILED = 4,
    /* Out of memory, or any other exception inside the library. */
    AVR309_INTERNAL_FAILURE = 5
};

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(AVR309_CALL* Avr309SendEntry)(uint8_t data);
typedef int32_t(AVR309_CALL* Avr309EepromWriteEntry)(uint16_t address, uint8_t data);
typedef int32_t(AVR309_CALL* Avr309EepromReadEntry)(uint16_t address, uint8_t* data);
typedef int32_t(AVR309_CALL* Avr309ReadByteEntry)(uint8_t* data);

/* Sends one byte on the module's serial output. */
AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data);

/* One byte of the module's EEPROM, address 0..511; a write is on the
 * module (or, emulated, on the disk) when the call returns. */
AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data);
AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data);

/* The data port's pins as they read now: outputs read back what they drive,
 * unconnected inputs read 0. 1 for every module that cannot be used. */
AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data);

/* Emulator only from here. */

/* The last code received from an infrared remote control; 0: none received.
 * No receiver is emulated, so it is always 0. */
AVR309_API int32_t AVR309_CALL DoGetInfraCode(uint8_t* code);

/* Bit n set makes pin n of the data port an output; all pins start as inputs. */
AVR309_API int32_t AVR309_CALL DoSetDataPortDirection(uint8_t directions);
AVR309_API int32_t AVR309_CALL DoGetDataPortDirection(uint8_t* directions);

/* The output register: the levels that the output pins drive. */
AVR309_API int32_t AVR309_CALL DoSetOutDataPort(uint8_t data);
AVR309_API int32_t AVR309_CALL DoGetOutDataPort(uint8_t* data);

/* Not an entry of the module's library: our emulator's mark, by which the
 * panel tells the emulator from the real module. Names this library. */
#define AVR309_EMULATOR_MARK "KestraneEmulatorIdentity"
AVR309_API const char* AVR309_CALL KestraneEmulatorIdentity(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_USB_PROTOCOL_AVR309_ENTRIES_H */
