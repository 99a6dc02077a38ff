// What watch says about each serial byte.

#include <gtest/gtest.h>

#include "control/serial_meaning.h"

namespace kestrane {
namespace {

// The byte is kept as an int so that it prints as a number; the test narrows it for the call.
struct ByteReading {
    int byte;
    const char* description;
};

// gtest finds this through the type's namespace and shows the byte's value when a case fails.
void PrintTo(const ByteReading& reading, std::ostream* out) { *out << reading.byte; }

class SerialMeaningTest : public ::testing::TestWithParam<ByteReading> {};

TEST_P(SerialMeaningTest, DescribesTheByte) {
    EXPECT_EQ(DescribeSerialByte(static_cast<std::uint8_t>(GetParam().byte)), GetParam().description);
}

// Bytes below 128 are channels, offset by 37, so 20 reads as -17 and 127 as 90, both reported as
// out of range. From 128 on, the low three bits are the fine tuning and the rest is split into the
// terms 8, 16 and 40: 195 is 131 + 64, which is all three together. 163 leaves 32, which no
// combination of them gives.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SerialMeaningTest,
    ::testing::Values(ByteReading{58, "channel 21"}, ByteReading{82, "channel 45"}, ByteReading{106, "channel 69"},
                      ByteReading{20, "channel -17 (outside 21..69)"}, ByteReading{127, "channel 90 (outside 21..69)"},
                      ByteReading{131, "control: fine tuning 3, 131 (base)"},
                      ByteReading{128, "control: fine tuning 0, 128 (base)"},
                      ByteReading{135, "control: fine tuning 7, 135 (base)"},
                      ByteReading{139, "control: fine tuning 3, 131 + 8 (power flag)"},
                      ByteReading{147, "control: fine tuning 3, 131 + 16 (test bar / power-on step)"},
                      ByteReading{171, "control: fine tuning 3, 131 + 40 (off)"},
                      ByteReading{195,
                                  "control: fine tuning 3, 131 + 8 (power flag) + 16 (test bar / power-on step)"
                                  " + 40 (off)"},
                      ByteReading{163, "control: fine tuning 3, 131 + 32 (not a known combination)"}),
    [](const auto& info) { return std::to_string(info.param.byte); });

// Checks the decoded fields behind the text. 174 must split into tuning 6 and the off term with
// nothing left over, and 83 gives channel 83 - 37 = 46.
TEST(SerialMeaning, SplitsControlBytesIntoTuningAndTerms) {
    const SerialByteMeaning offAfterTuning = DecodeSerialByte(174);  // 134 + 40
    EXPECT_FALSE(offAfterTuning.isChannel);
    EXPECT_EQ(offAfterTuning.fineTuning, 6);
    EXPECT_TRUE(offAfterTuning.plusOff);
    EXPECT_FALSE(offAfterTuning.plusTestBar || offAfterTuning.plusPower);
    EXPECT_EQ(offAfterTuning.unreadTerms, 0);

    const SerialByteMeaning channel = DecodeSerialByte(83);
    EXPECT_TRUE(channel.isChannel);
    EXPECT_EQ(channel.channel, 46);
}

// Two bytes in the order they were sent, and whether they form the switch-on step.
struct BytePair {
    int first;
    int second;
    bool switchOnStep;
};

void PrintTo(const BytePair& pair, std::ostream* out) { *out << pair.first << ", " << pair.second; }

class SwitchOnStepTest : public ::testing::TestWithParam<BytePair> {};

// The power switch sends its control byte plus the switch-on term, then the
// control byte; read as a pair, even where the step alone reads as off.
TEST_P(SwitchOnStepTest, ReadsThePair) {
    EXPECT_EQ(IsSwitchOnStep(static_cast<std::uint8_t>(GetParam().first), static_cast<std::uint8_t>(GetParam().second)),
              GetParam().switchOnStep);
}

// A pair counts when the first byte is exactly 16 above the second and the second is a control
// byte. 171 alone reads as off, yet before 155 it is the step. 98 and 82 also differ by 16 but are
// channels, 131 before 147 is the wrong order, and 147 before 133 differs by only 14.
INSTANTIATE_TEST_SUITE_P(Pairs, SwitchOnStepTest,
                         ::testing::Values(BytePair{147, 131, true}, BytePair{144, 128, true}, BytePair{163, 147, true},
                                           BytePair{171, 155, true}, BytePair{131, 147, false},
                                           BytePair{171, 82, false}, BytePair{98, 82, false},
                                           BytePair{147, 133, false}),
                         [](const auto& info) {
                             // Joined by an underscore because test names allow no commas or
                             // spaces.
                             return std::to_string(info.param.first) + "_" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace kestrane
