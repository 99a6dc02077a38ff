#ifndef KESTRANE_MODULE_AVR309_H
#define KESTRANE_MODULE_AVR309_H

/* The host library of the real interface module (USB ids 03eb:21ff, or the
 * 03eb:21fe variant), on libusb-1.0. Linux only.
 *
 * Results:
 *   0  done
 *   1  module not present: none found, unplugged, gone during the call, no
 *      answer within the transfer timeout, or found but not accessible (one
 *      line on stderr says so, once per process)
 *   2  the module refused the request (it stalled) or answered short
 *   3  argument out of range: a null pointer, or an EEPROM address above 511
 *   4  the transfer failed on the wire (protocol error, overflow) or libusb
 *      failed otherwise; the device is opened again at the next call
 *   5  internal failure (out of memory, or any other exception)
 * A byte the caller passed in is written only when the result is 0.
 *
 * Every call returns within 100 ms: each transfer has a 50 ms timeout, and
 * finding and opening the module again after an error fits in the rest. */

#include <stdint.h>

#define AVR309_CALL
#define AVR309_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one byte on the module's serial output. */
AVR309_API int32_t AVR309_CALL DoRS232Send(uint8_t data);

/* One byte of the module's EEPROM, address 0..511. */
AVR309_API int32_t AVR309_CALL DoEEPROMWrite(uint16_t address, uint8_t data);
AVR309_API int32_t AVR309_CALL DoEEPROMRead(uint16_t address, uint8_t* data);

/* The data port's pins as they read now. */
AVR309_API int32_t AVR309_CALL DoGetInDataPort(uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_MODULE_AVR309_H */
