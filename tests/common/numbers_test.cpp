// Numbers from files and command lines: the whole text, digits only, within
// the range the caller allows.

#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace kestrane::common {
namespace {

// Checks three number parsers against tables of text and expected value, with std::nullopt for
// text that must be refused. ParseDecimal covers the full 64-bit range, ParseByte stops at 255,
// and ParseNumber takes the limit from its caller and also reads hex after 0x or 0X. All three
// refuse text that is not a number from its first to its last character.
struct DecimalCase {
    std::string text;
    std::optional<std::uint64_t> value;
};

// The quotes make the blanks in " 1" and "1 " visible in a failure, and the empty text too.
void PrintTo(const DecimalCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class DecimalNumber : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalNumber, FillsTheWholeText) { EXPECT_EQ(ParseDecimal(GetParam().text), GetParam().value); }

// Leading zeros do not mean octal: "007" is 7. One above UINT64_MAX is refused, not wrapped round
// to 0.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalNumber,
                         ::testing::Values(DecimalCase{"0", 0}, DecimalCase{"007", 7}, DecimalCase{"60000", 60000},
                                           DecimalCase{"18446744073709551615", UINT64_MAX},
                                           DecimalCase{"18446744073709551616", std::nullopt},
                                           DecimalCase{"", std::nullopt}, DecimalCase{"-1", std::nullopt},
                                           DecimalCase{"+1", std::nullopt}, DecimalCase{" 1", std::nullopt},
                                           DecimalCase{"1 ", std::nullopt}, DecimalCase{"0x10", std::nullopt},
                                           DecimalCase{"1.5", std::nullopt}, DecimalCase{"12a", std::nullopt}));

struct ByteCase {
    std::string text;
    std::optional<std::uint8_t> value;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ByteNumber : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteNumber, IsDecimalUpTo255) { EXPECT_EQ(ParseByte(GetParam().text), GetParam().value); }

// The range must be checked before the value is narrowed: 256 cut to eight bits is 0, and so is
// 4294967296, which is 2^32. The number of digits is no limit, as "0255" shows.
INSTANTIATE_TEST_SUITE_P(Texts, ByteNumber,
                         ::testing::Values(ByteCase{"0", 0}, ByteCase{"255", 255}, ByteCase{"0255", 255},
                                           ByteCase{"256", std::nullopt}, ByteCase{"4294967296", std::nullopt},
                                           ByteCase{"0xff", std::nullopt}, ByteCase{"", std::nullopt}));

struct ToolNumberCase {
    std::string text;
    // Inclusive: a limit of 511 takes "511" and "0x1ff" and refuses "512" and "0x200"; a limit of
    // 0 takes only zero.
    std::uint32_t largest;
    std::optional<std::uint32_t> value;
};

void PrintTo(const ToolNumberCase& c, std::ostream* out) { *out << '"' << c.text << "\" up to " << c.largest; }

class ToolNumber : public ::testing::TestWithParam<ToolNumberCase> {};

TEST_P(ToolNumber, IsDecimalOrHexWithinItsLimit) {
    EXPECT_EQ(ParseNumber(GetParam().text, GetParam().largest), GetParam().value);
}

// Hex digits count only after the prefix, so "1f" is refused. A sign is refused behind the prefix
// as well, where a parser of signed numbers handed the rest of the text would take it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToolNumber,
    ::testing::Values(ToolNumberCase{"0", 0, 0}, ToolNumberCase{"1", 0, std::nullopt}, ToolNumberCase{"511", 511, 511},
                      ToolNumberCase{"512", 511, std::nullopt}, ToolNumberCase{"0x1ff", 511, 511},
                      ToolNumberCase{"0X1FF", 511, 511}, ToolNumberCase{"0x200", 511, std::nullopt},
                      ToolNumberCase{"0xFFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFu},
                      ToolNumberCase{"4294967296", 0xFFFFFFFFu, std::nullopt},
                      // "0x" alone is no hex number, and not a decimal one either.
                      ToolNumberCase{"0x", 255, std::nullopt}, ToolNumberCase{"0x-1", 255, std::nullopt},
                      ToolNumberCase{"0x+1", 255, std::nullopt}, ToolNumberCase{"-1", 255, std::nullopt},
                      ToolNumberCase{"+1", 255, std::nullopt}, ToolNumberCase{"", 255, std::nullopt},
                      ToolNumberCase{"1f", 255, std::nullopt}, ToolNumberCase{"12 ", 255, std::nullopt}));

}  // namespace
}  // namespace kestrane::common
