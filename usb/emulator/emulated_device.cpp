/*
 * Answers control requests from a store instead of hardware. ControlIn looks at the configured
 * fault first and ends the transfer there if one is set; otherwise Act decodes the request, works
 * on the store and copies a reply into the caller's span. The object holds just a reference to the
 * store and the fault, so the store must outlive it, and registers and EEPROM bytes persist
 * between requests as far as the store keeps them.
 */
#include "usb/emulator/emulated_device.h"

#include <algorithm>
#include <array>

#include "os/clock.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::emulator {
namespace {

using protocol::Ending;
using protocol::Request;
using protocol::TransferOutcome;

constexpr TransferOutcome kStall{Ending::kStalled, 0};
constexpr TransferOutcome kGone{Ending::kNoDevice, 0};

}  // namespace

TransferOutcome EmulatedDevice::ControlIn(const protocol::ControlRequest& request, std::span<std::uint8_t> answer) {
    switch (fault_) {
        case Fault::kNone: break;
        case Fault::kStall: return kStall;
        // The transfer counts as answered but carries 0 bytes, and answer is left untouched, so a
        // caller has to check the count as well as the ending.
        case Fault::kShort: return {Ending::kAnswered, 0};
        case Fault::kSilent:
            // The call takes as long as with a real silent module: the
            // host's wait for the answer, and no longer.
            os::SleepForMilliseconds(static_cast<std::uint32_t>(protocol::kTransferTimeout.count()));
            return {Ending::kTimedOut, 0};
    }
    return Act(request, answer);
}

TransferOutcome EmulatedDevice::Act(const protocol::ControlRequest& request, std::span<std::uint8_t> answer) {
    const std::optional<protocol::Exchange> exchange = protocol::Decode(request);
    if (!exchange) return kStall;
    // Starts as zeros, so a request that sets no reply byte sends zeros for whatever length its
    // form has.
    std::array<std::uint8_t, 8> reply{};
    // A copy of both registers. The set requests change one field and hand the pair back, which
    // keeps the other register's value; without SetPorts the change would be lost on return.
    PortRegisters ports = store_.Ports();
    switch (exchange->request) {
        // With output 0xF0 and direction 0x3C the reply is 0x30: bits 6 and 7 are set in the
        // register, but their pins are inputs.
        case Request::kInPort:
            // Pins driven by the module read back their output; nothing is
            // connected to the inputs, so they read low.
            reply[0] = static_cast<std::uint8_t>(ports.output & ports.direction);
            break;
        case Request::kEepromRead:
            // Checked before the store is asked, so an address equal to kEepromSize already stalls
            // and the store is not touched.
            if (exchange->address >= protocol::kEepromSize) return kStall;
            if (!store_.ReadEeprom(exchange->address, reply[0])) return kStall;
            break;
        case Request::kEepromWrite:
            if (exchange->address >= protocol::kEepromSize) return kStall;
            if (!store_.WriteEeprom(exchange->address, exchange->data)) return kGone;
            break;
        case Request::kSerialSend:
            if (!store_.SendSerial(exchange->data)) return kGone;
            break;
        case Request::kInfraCode:
            reply[0] = 0;  // no remote control is emulated: never a code received
            break;
        case Request::kSetPortDirection:
            ports.direction = exchange->data;
            if (!store_.SetPorts(ports)) return kGone;
            break;
        case Request::kGetPortDirection: reply[0] = ports.direction; break;
        case Request::kSetOutPort:
            ports.output = exchange->data;
            if (!store_.SetPorts(ports)) return kGone;
            break;
        case Request::kGetOutPort: reply[0] = ports.output; break;
    }
    // The smallest of the three lengths keeps the copy within the caller's span. With a form
    // length of 1, a request length of 8 and a span of 4, one byte is copied. The form's length
    // must stay within reply's 8 bytes.
    const std::size_t count =
        std::min<std::size_t>({protocol::FormOf(exchange->request).length, request.length, answer.size()});
    std::copy_n(reply.begin(), count, answer.begin());
    return {Ending::kAnswered, count};
}

}  // namespace kestrane::usb::emulator
