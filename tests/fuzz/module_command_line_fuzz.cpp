// avr309-module's command line, split on NUL or newline into arguments.
// A command line gives a command or a one-line reason, never both; an
// accepted command holds values in their ranges, and its plain spelling,
// with its numbers in decimal or in hex, reads as the same command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "usb/protocol/module_protocol.h"
#include "usb/tools/avr309-module/module_command_line.h"

namespace {

using kestrane::testing::fuzz::EepromSpelling;
using kestrane::testing::fuzz::Require;
using kestrane::testing::fuzz::Spelt;
using namespace kestrane::usb::tools::module;

// The command as a user would type it.
std::vector<std::string> Spelling(const Command& command, bool hex) {
    switch (command.verb) {
        case Verb::kHelp: return {"help"};
        case Verb::kList: return {"list"};
        case Verb::kStatus: return {"status"};
        case Verb::kChannelRecord: return EepromSpelling(std::nullopt, std::nullopt, hex);
        case Verb::kReadEeprom: return EepromSpelling(command.address, std::nullopt, hex);
        case Verb::kWriteEeprom: return EepromSpelling(command.address, command.value, hex);
        case Verb::kSend: return {"send", Spelt(command.value, hex)};
        case Verb::kPoll:
            return command.polls ? std::vector<std::string>{"poll", Spelt(*command.polls, hex)}
                                 : std::vector<std::string>{"poll"};
    }
    Require(false, "every verb has a spelling");
    return {};
}

bool Same(const Command& a, const Command& b) {
    return a.verb == b.verb && a.address == b.address && a.value == b.value && a.polls == b.polls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto command = kestrane::testing::fuzz::CheckCommandLine<Command>(kestrane::testing::fuzz::TextOf(data, size),
                                                                            ParseCommandLine, Spelling, Same);
    if (!command) return 0;
    Require(command->address < kestrane::usb::protocol::kEepromSize, "an accepted EEPROM address is in 0..511");
    Require(!command->polls || (*command->polls >= 1 && *command->polls <= 1000000),
            "an accepted count is in 1..1000000");
    return 0;
}
