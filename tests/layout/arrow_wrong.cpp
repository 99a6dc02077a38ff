// Includes the module library's C header while its target links only
// control/: the build must refuse it.
#include "usb/protocol/avr309_entries.h"

int ArrowWrongProbe() { return 0; }
