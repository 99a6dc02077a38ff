#pragma once

// What the parsers' fuzz targets share: the input as text, a tool's
// arguments out of it, and the check that stops the run on a broken property.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::testing::fuzz {

std::string_view TextOf(const std::uint8_t* data, std::size_t size);

// Parts separated by any of `separators`; one at the very end opens no
// empty last part (seed files end in a newline).
std::vector<std::string_view> SplitParts(std::string_view text, std::string_view separators);

// A command line: the arguments are separated by NUL or newline.
std::vector<std::string_view> SplitArguments(std::string_view text);

// Stops the run with the property named when it does not hold, so that the
// fuzzer keeps the input.
void Require(bool holds, std::string_view property);

// A number as a user would type it: decimal, or hex after 0x.
std::string Spelt(unsigned value, bool hex);

// "eeprom [ADDR [VALUE]]", as both tools spell it.
std::vector<std::string> EepromSpelling(std::optional<unsigned> address, std::optional<unsigned> value, bool hex);

// A tool's command line (arguments separated by NUL or newline) gives a
// command or a one-line reason, never both; an accepted command spelt
// plainly, with its numbers in decimal and then in hex, reads as the same
// command. The accepted command, for the tool's own checks.
template <typename Command, typename Parse, typename Spell, typename Same>
std::optional<Command> CheckCommandLine(std::string_view text, Parse parse, Spell spelling, Same same) {
    const auto parsed = parse(SplitArguments(text));
    if (!parsed.command) {
        Require(!parsed.error.empty() && parsed.error.find('\n') == std::string::npos,
                "a refused command line says why in one line");
        return std::nullopt;
    }
    Require(parsed.error.empty(), "an accepted command line has no reason against it");
    for (const bool hex : {false, true}) {
        const std::vector<std::string> words = spelling(*parsed.command, hex);
        const auto again = parse(std::vector<std::string_view>(words.begin(), words.end()));
        Require(again.command.has_value() && same(*again.command, *parsed.command),
                "an accepted command spelt plainly reads as the same command");
    }
    return parsed.command;
}

}  // namespace kestrane::testing::fuzz

// Each target defines it; libFuzzer calls it, and so does the corpus replay.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
