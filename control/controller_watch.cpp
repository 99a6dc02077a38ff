/*
 * Maps each window event to a fixed string literal, so the returned view stays valid for the whole
 * run.
 */
#include "control/controller_watch.h"

namespace kestrane {

std::string_view WindowEventName(WindowEvent event) {
    switch (event) {
        case WindowEvent::kLoad: return "window load";
        case WindowEvent::kTick: return "timer tick";
        case WindowEvent::kChannelUp: return "\"+\"";
        case WindowEvent::kChannelDown: return "\"-\"";
        case WindowEvent::kPower: return "POWER";
        case WindowEvent::kTestBar: return "TEST BAR";
        case WindowEvent::kTuning: return "fine-tuning slider";
        case WindowEvent::kChannelSet: return "remote channel";
        case WindowEvent::kOther: break;
    }
    // Reached by kOther and by a value outside the enumeration, so a name comes back in either
    // case.
    return "another operation";
}

}  // namespace kestrane
