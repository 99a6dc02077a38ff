/*
 * Turns a RemoteControl value into its word for the state topic; a value outside the enumeration
 * also reads "off".
 */
#include "monitoring/remote_desk.h"

namespace kestrane::monitoring {

std::string RemoteControlName(RemoteControl control) {
    switch (control) {
        case RemoteControl::kAccepted: return "accepted";
        case RemoteControl::kStopped: return "stopped";
        case RemoteControl::kRefused: return "refused";
        case RemoteControl::kOff: break;
    }
    return "off";
}

}  // namespace kestrane::monitoring
