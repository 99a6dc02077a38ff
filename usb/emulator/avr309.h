#ifndef KESTRANE_EMULATOR_AVR309_H
#define KESTRANE_EMULATOR_AVR309_H

/* The nine entries of the emulated interface module's host library, and
 * the emulator's mark.
 *
 * Every entry returns 0 when it did its work and 1 when the module is not
 * present or does not answer (unplugged, or its EEPROM file is damaged); a
 * failed read leaves the caller's byte as it was. Further results:
 * 2 an EEPROM read failed, 3 an argument is out of range (an EEPROM address
 * outside 0..511, or a null pointer). */

#include <stdint.h>

#if defined(_WIN32)
#define AVR309_CALL __stdcall
#if defined(AVR309_BUILDING_LIBRARY) && defined(_MSC_VER)
#define AVR309_API /* avr309.def gives the plain names */
#elif defined(AVR309_BUILDING_LIBRARY)
#define AVR309_API __declspec(dllexport) /* with --kill-at for plain names */
#else
#define AVR309_API __declspec(dllimport)
#endif
#else
#define AVR309_CALL
#define AVR309_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one byte on the module's serial output. */
AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data);

/* Stores data at address (0..511); it is on the disk when the call returns. */
AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data);
AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data);

/* The data port's pins as they read now: outputs read back what they drive,
 * unconnected inputs read 0. */
AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data);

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
AVR309_API const char* AVR309_CALL KestraneEmulatorIdentity(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_EMULATOR_AVR309_H */
