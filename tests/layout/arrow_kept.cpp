// Includes only what its target links: control/'s own headers.
#include "control/controller.h"

int ArrowKeptProbe() { return kestrane::kLowestChannel; }
