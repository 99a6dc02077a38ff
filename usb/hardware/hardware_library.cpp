// The real module's library side of its four entries: the one protocol checks
// each call's arguments and encodes its request, which the request queue
// carries as it is to the module found on the USB, so the caller never waits
// on the USB.

#include <cstdint>
#include <memory>

#include "usb/hardware/request_queue.h"
#include "usb/hardware/usb_module.h"
#include "usb/protocol/entry_host.h"

namespace kestrane::usb::hardware {
namespace {

protocol::ModuleProtocol& Protocol() {
    // Made at the first call, so AVR309_DEVICE is read then. The library is
    // never unmapped (linked -z nodelete), so the queue is destroyed as the
    // process ends, carrying out what is still queued, and a worker it gives
    // up on never runs code that is gone.
    static RequestQueue queue(std::make_shared<UsbModule>(Settings::FromEnvironment()));
    static protocol::ModuleProtocol protocol(queue);
    return protocol;
}

}  // namespace
}  // namespace kestrane::usb::hardware

namespace kestrane::usb::protocol {

std::int32_t RunEntry(const EntryCall&, EntryAction action) noexcept {
    try {
        return action(hardware::Protocol());
    } catch (...) {
        return AVR309_INTERNAL_FAILURE;
    }
}

}  // namespace kestrane::usb::protocol
