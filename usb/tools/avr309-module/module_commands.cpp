/*
 * Carries out one parsed command against the interface module and writes what it finds to the
 * given stream. Execute picks a branch by verb; listing asks the USB layer directly, while reads,
 * writes and sends go through ModuleProtocol calls that return a result code. Require turns a code
 * other than AVR309_DONE into a ToolFailure, which ends the command. Polling is the exception: it
 * prints a failed read and carries on, and passes just the last code to Require.
 */
#include "usb/tools/avr309-module/module_commands.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::tools::module {
namespace {

using hardware::Access;
using hardware::DeviceAddress;
using hardware::FoundModule;
using hardware::UsbModule;
using protocol::ModuleProtocol;

constexpr std::chrono::milliseconds kTick{127};

std::string Describe(std::int32_t result) {
    switch (result) {
        case AVR309_NOT_PRESENT: return "module not present (none found, unplugged, not answering, or not accessible)";
        case AVR309_REFUSED: return "the module refused the request";
        case AVR309_BAD_ARGUMENT: return "argument out of range";
        case AVR309_TRANSFER_FAILED: return "the transfer failed on the USB";
        default: return "internal failure (result " + std::to_string(result) + ")";
    }
}

// Throwing here keeps callers from printing the zero their output byte starts with as if it had
// been read.
void Require(std::int32_t result) {
    if (result != AVR309_DONE) throw ToolFailure(Describe(result));
}

// Pads with zeros to at least four lower-case digits, so 0x3eb becomes 03eb.
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::string AddressText(const DeviceAddress& address) {
    return "bus " + std::to_string(address.bus) + " device " + std::to_string(address.device);
}

const char* AccessText(Access access) {
    switch (access) {
        case Access::kOpenable: return "can be opened";
        case Access::kPermissionDenied: return "permission denied (see README, Real module)";
        case Access::kFailed: break;
    }
    // Reached for kFailed; List then adds the problem text in brackets.
    return "cannot be opened";
}

void List(UsbModule& module, std::ostream& out) {
    const std::vector<FoundModule> found = module.List();
    // Finding nothing counts as a failure, with the IDs that were looked for in the message.
    if (found.empty()) {
        const std::string vendor = Hex4(protocol::kVendorId) + ':';
        throw ToolFailure("no module found (" + vendor + Hex4(protocol::kProductId) + " or " + vendor +
                          Hex4(protocol::kVariantProductId) + ")");
    }
    for (const FoundModule& one : found) {
        out << AddressText(one.address) << "  " << Hex4(protocol::kVendorId) << ':' << Hex4(one.product) << "  "
            << AccessText(one.access);
        if (one.access == Access::kFailed) out << " (" << one.problem << ')';
        out << '\n';
    }
}

// Two ASCII digits make the stored channel.
std::string ChannelOf(std::uint8_t tens, std::uint8_t units) {
    // Tests character codes, not small numbers: bytes 48 and 55 give "channel 07", while bytes 0
    // and 7 are not a channel.
    const auto digit = [](std::uint8_t byte) { return byte >= '0' && byte <= '9'; };
    if (!digit(tens) || !digit(units)) return "not a channel";
    // The braces build a string of two characters; parentheses would select the constructor that
    // takes a count and a fill character.
    return "channel " + std::string{static_cast<char>(tens), static_cast<char>(units)};
}

void PrintChannelRecord(ModuleProtocol& entries, std::ostream& out) {
    std::uint8_t tens = 0;
    std::uint8_t units = 0;
    // Both reads come before any output, so a failed second read leaves no half-printed record.
    Require(entries.DoEEPROMRead(0, &tens));
    Require(entries.DoEEPROMRead(1, &units));
    out << "eeprom 0: " << unsigned{tens} << "\neeprom 1: " << unsigned{units} << '\n'
        << "channel record: " << ChannelOf(tens, units) << '\n';
}

void Status(UsbModule& module, ModuleProtocol& entries, std::ostream& out) {
    std::uint8_t port = 0;
    // A failure here ends the command with nothing printed; if the EEPROM reads below fail, the
    // module and in port lines are already out.
    Require(entries.DoGetInDataPort(&port));
    const auto address = module.OpenAddress();
    const auto product = module.OpenProduct();
    out << "module: " << (address ? AddressText(*address) : std::string("?")) << "  " << Hex4(protocol::kVendorId)
        << ':' << (product ? Hex4(*product) : std::string("?")) << '\n'
        << "in port: " << unsigned{port} << '\n';
    PrintChannelRecord(entries, out);
}

void Poll(ModuleProtocol& entries, std::optional<std::uint32_t> polls, std::ostream& out) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::int32_t last = AVR309_DONE;
    for (std::uint32_t done = 0; !polls || done < *polls; ++done) {
        // Deadlines count from the start, not from the previous poll, so transfer time does not
        // accumulate: the third poll is due at 254 ms. After an overrun the deadline has passed
        // and the next poll follows at once.
        if (done > 0) std::this_thread::sleep_until(start + kTick * done);
        std::uint8_t port = 0;
        last = entries.DoGetInDataPort(&port);
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        out << at.count() << " ms  " << (last == AVR309_DONE ? "in port " + std::to_string(port) : Describe(last))
            << std::endl;
    }
    // Earlier failures are forgiven if the final read succeeds; a failed final read throws after
    // its line was printed.
    Require(last);
}

}  // namespace

void Execute(const Command& command, UsbModule& module, std::ostream& out) {
    ModuleProtocol entries(module);
    switch (command.verb) {
        case Verb::kHelp: out << UsageText(); return;
        case Verb::kList: return List(module, out);
        case Verb::kStatus: return Status(module, entries, out);
        case Verb::kChannelRecord: return PrintChannelRecord(entries, out);
        case Verb::kReadEeprom: {
            std::uint8_t value = 0;
            Require(entries.DoEEPROMRead(command.address, &value));
            out << unsigned{value} << '\n';
            return;
        }
        case Verb::kWriteEeprom: return Require(entries.DoEEPROMWrite(command.address, command.value));
        case Verb::kSend: return Require(entries.DoRS232Send(command.value));
        case Verb::kPoll: return Poll(entries, command.polls, out);
    }
}

}  // namespace kestrane::usb::tools::module
