// SIGINT, SIGTERM and SIGHUP turned into a readable descriptor (POSIX), so
// that the event loop ends the program by its own path: the handler only
// writes a byte to a pipe, which is all it may safely do.
#pragma once

namespace kestrane::os {

// Installs the handlers once; returns the descriptor that becomes readable
// when one of the signals arrives, or -1 when the pipe cannot be made (the
// signals then keep their default).
int EndingSignalsDescriptor();

// Reads away what the handler wrote; the number of the last signal, or 0.
int TakeEndingSignal();

}  // namespace kestrane::os
