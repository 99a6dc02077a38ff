// avr309-emulator's command line, split on NUL or newline into arguments.
// A command line gives a command or a one-line reason, never both; an
// accepted command holds values in their ranges, and its plain spelling,
// with its numbers in decimal or in hex, reads as the same command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "usb/emulator/settings.h"
#include "usb/protocol/module_protocol.h"
#include "usb/tools/avr309-emulator/emulator_command_line.h"

namespace {

using kestrane::testing::fuzz::EepromSpelling;
using kestrane::testing::fuzz::Require;
using kestrane::testing::fuzz::Spelt;
using namespace kestrane::usb::tools::emulator;

// The command as a user would type it.
std::vector<std::string> Spelling(const Command& command, bool hex) {
    switch (command.verb) {
        case Verb::kHelp: return {"help"};
        case Verb::kStatus: return {"status"};
        case Verb::kPlug: return {"plug"};
        case Verb::kUnplug: return {"unplug"};
        case Verb::kDumpEeprom: return EepromSpelling(std::nullopt, std::nullopt, hex);
        case Verb::kReadEeprom: return EepromSpelling(command.address, std::nullopt, hex);
        case Verb::kWriteEeprom: return EepromSpelling(command.address, command.value, hex);
        case Verb::kSent: return {"sent"};
        case Verb::kLog: return {"log"};
        case Verb::kWatch:
            return command.fromBeginning ? std::vector<std::string>{"watch", "--all"}
                                         : std::vector<std::string>{"watch"};
        case Verb::kClear: return {"clear"};
        case Verb::kReset: return {"reset"};
        case Verb::kRepair: return {"repair"};
        case Verb::kDelay: return {"delay", Spelt(command.delayMs, hex)};
        case Verb::kFailReads: return {"fail-reads", command.enable ? "on" : "off"};
        case Verb::kFault: return {"fault", std::string(kestrane::usb::emulator::NameOf(command.fault))};
    }
    Require(false, "every verb has a spelling");
    return {};
}

bool Same(const Command& a, const Command& b) {
    return a.verb == b.verb && a.address == b.address && a.value == b.value && a.delayMs == b.delayMs &&
           a.enable == b.enable && a.fromBeginning == b.fromBeginning && a.fault == b.fault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto command = kestrane::testing::fuzz::CheckCommandLine<Command>(kestrane::testing::fuzz::TextOf(data, size),
                                                                            ParseCommandLine, Spelling, Same);
    if (!command) return 0;
    Require(command->address < kestrane::usb::protocol::kEepromSize, "an accepted EEPROM address is in 0..511");
    Require(command->delayMs <= kestrane::usb::emulator::kLongestDelayMs, "an accepted delay is at most the longest");
    return 0;
}
