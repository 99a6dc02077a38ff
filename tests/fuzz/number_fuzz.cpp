// The tools' numbers and EEPROM arguments, and the emulator's decimal
// numbers. A tool's number is decimal digits, or hex digits after 0x, and at
// most the largest allowed: the parse is checked against that rule worked out
// digit by digit here, for each limit the tools use, and every accepted
// number written back in decimal and in hex reads the same. The emulator's
// files take decimal digits only. "eeprom [ADDR [VALUE]]" takes what the
// number rule takes, and says why when it does not.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/numbers.h"
#include "tests/fuzz/fuzz_support.h"
#include "usb/protocol/module_protocol.h"
#include "usb/tools/eeprom_arguments.h"

namespace {

using kestrane::common::ParseByte;
using kestrane::common::ParseDecimal;
using kestrane::common::ParseNumber;
using kestrane::testing::fuzz::Require;
using kestrane::usb::tools::EepromArguments;
using kestrane::usb::tools::ParseEepromArguments;

constexpr std::uint32_t kLimits[] = {0, 1, 255, 511, 60000, 1000000, 0xFFFFFFFFu};
constexpr std::uint32_t kEepromSize = kestrane::usb::protocol::kEepromSize;

// Digit by digit: decimal, or hex after 0x where the rule allows it.
std::optional<std::uint64_t> ExpectedNumber(std::string_view text, std::uint64_t largest, bool hexAllowed) {
    unsigned base = 10;
    if (hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        unsigned digit = 0;
        if (std::isdigit(u)) {
            digit = u - '0';
        } else if (base == 16 && std::isxdigit(u)) {
            digit = static_cast<unsigned>(std::tolower(u) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        if (digit > largest || value > (largest - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

void CheckNumber(std::string_view text) {
    for (const std::uint32_t largest : kLimits) {
        const std::optional<std::uint32_t> number = ParseNumber(text, largest);
        const auto expected = ExpectedNumber(text, largest, true);
        Require(number.has_value() == expected.has_value() && (!number || *number == *expected),
                "a number is decimal, or hex after 0x, up to the largest");
        if (!number) continue;
        Require(ParseNumber(std::to_string(*number), largest) == number,
                "an accepted number reads the same in decimal");
        Require(ParseNumber(Hex(*number), largest) == number, "an accepted number reads the same in hex");
    }
    // The emulator's own files hold plain decimal numbers.
    const auto decimal = ParseDecimal(text);
    Require(decimal == ExpectedNumber(text, UINT64_MAX, false), "a decimal number is digits only, up to 2^64 - 1");
    const auto byte = ParseByte(text);
    const auto expectedByte = ExpectedNumber(text, 255, false);
    Require(byte.has_value() == expectedByte.has_value() && (!byte || *byte == *expectedByte),
            "a byte is decimal digits only, up to 255");
}

void CheckEepromArguments(const std::vector<std::string_view>& arguments) {
    const auto parsed = ParseEepromArguments(arguments, kEepromSize);
    const auto address = arguments.empty() ? std::nullopt : ParseNumber(arguments[0], kEepromSize - 1);
    const auto value = arguments.size() < 2 ? std::nullopt : ParseNumber(arguments[1], 255);
    const bool usable = arguments.size() <= 2 && (arguments.empty() || address) && (arguments.size() < 2 || value);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        Require(!usable, "usable EEPROM arguments are accepted");
        Require(!message->empty() && message->find('\n') == std::string::npos, "a refusal says why in one line");
        return;
    }
    Require(usable, "only usable EEPROM arguments are accepted");
    const EepromArguments& accepted = std::get<EepromArguments>(parsed);
    Require(accepted.address.has_value() == !arguments.empty(), "an address is taken exactly when given");
    Require(accepted.value.has_value() == (arguments.size() == 2), "a value is taken exactly when given");
    if (accepted.address) Require(*accepted.address == *address, "the address is the number given");
    if (accepted.value) Require(*accepted.value == *value, "the value is the number given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kestrane::testing::fuzz::TextOf(data, size);
    const std::vector<std::string_view> arguments = kestrane::testing::fuzz::SplitArguments(text);
    for (const std::string_view argument : arguments) CheckNumber(argument);
    CheckEepromArguments(arguments);
    return 0;
}
