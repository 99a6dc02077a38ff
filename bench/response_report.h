#pragma once

// The panel's response figures of each module mode, printed as one table
// and as one machine-readable line per figure.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/response_watch.h"

namespace kestrane::bench {

struct ModeFigures {
    std::string mode;
    ClickTimes power;         // until the status shows the new text
    Latencies powerOnShown;   // of those, the clicks that turned the power on
    Latencies powerOffShown;  // and off
    ClickTimes channelUp;     // "+": until the display shows the new channel
    ClickTimes testBar;       // until the check box shows its new state
    std::size_t requestsReceived = 0;
    std::size_t sendsReceived = 0;
    std::size_t sendsAccepted = 0;  // sends the library took (result 0)
    std::size_t sendsActedOn = 0;   // serial bytes the module passed on
    bool actedOnInOrder = false;    // those bytes in the order the window sent them
    // Requests other than polls, and serial bytes, that reached the module
    // once it was normal again with nothing clicked: made before, carried out
    // late.
    std::size_t replayedRequests = 0;
    std::size_t replayedSends = 0;
    std::optional<int> ticksToError;  // empty: ERROR not shown within the wait
    int errorsShown = 0;              // times the status turned to ERROR
    TickFigures idleTicks;
};

// Lines of text printed above the table: what was measured, on what.
void PrintReport(std::ostream& out, const std::vector<std::string>& setup, const std::vector<ModeFigures>& modes);

}  // namespace kestrane::bench
