// The real module's library side of its four entries: the protocol on the
// module found on the USB.

#include "usb/hardware/usb_module.h"
#include "usb/protocol/entry_host.h"

namespace kestrane::usb::protocol {

std::int32_t RunEntry(const EntryCall&, EntryAction action) noexcept {
    try {
        // Made at the first call, so AVR309_DEVICE is read then.
        static hardware::UsbModule module(hardware::Settings::FromEnvironment());
        static ModuleProtocol protocol(module);
        return action(protocol);
    } catch (...) {
        return AVR309_INTERNAL_FAILURE;
    }
}

}  // namespace kestrane::usb::protocol
