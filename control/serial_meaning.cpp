/*
 * Turns one byte from the module's serial output into its meaning, and that meaning into a line of
 * words. Decoding first tells a channel byte from a control byte, then takes a control byte apart
 * into fine tuning and added terms; the description is built from that result alone. Nothing is
 * kept between calls.
 */
#include "control/serial_meaning.h"

#include "control/command_bytes.h"
#include "control/controller.h"

namespace kestrane {

namespace {

// Splits the terms above the fine tuning into distinct power, test-bar and
// off terms; every subset has its own sum, so at most one split fits.
void SplitTerms(int terms, SerialByteMeaning& meaning) {
    // Subset 0 fits when terms is 0, so a bare control byte leaves with no flag set and nothing
    // unread.
    for (int subset = 0; subset < 8; ++subset) {
        const bool withPower = (subset & 1) != 0;
        const bool withTestBar = (subset & 2) != 0;
        const bool withOff = (subset & 4) != 0;
        if (kPowerTerm * withPower + kTestBarTerm * withTestBar + kOffTerm * withOff == terms) {
            meaning.plusPower = withPower;
            meaning.plusTestBar = withTestBar;
            meaning.plusOff = withOff;
            return;
        }
    }
    meaning.unreadTerms = terms;
}

std::string DescribeChannel(const SerialByteMeaning& meaning) {
    std::string text = "channel " + std::to_string(meaning.channel);
    // Decoding does not check the range, so a stray channel is still named, with the panel's
    // limits beside it.
    if (meaning.channel < kLowestChannel || meaning.channel > kHighestChannel) {
        text += " (outside " + std::to_string(kLowestChannel) + ".." + std::to_string(kHighestChannel) + ")";
    }
    return text;
}

std::string DescribeControl(const SerialByteMeaning& meaning) {
    // Fine tuning is folded into the base, so the printed numbers add up to the byte: 171 reads as
    // 131 + 40 with fine tuning 3.
    const int base = kControlBase + meaning.fineTuning;
    std::string text = "control: fine tuning " + std::to_string(meaning.fineTuning) + ", " + std::to_string(base);
    if (meaning.unreadTerms != 0) {
        return text + " + " + std::to_string(meaning.unreadTerms) + " (not a known combination)";
    }
    if (!meaning.plusPower && !meaning.plusTestBar && !meaning.plusOff) return text + " (base)";
    if (meaning.plusPower) text += " + " + std::to_string(kPowerTerm) + " (power flag)";
    if (meaning.plusTestBar) text += " + " + std::to_string(kTestBarTerm) + " (test bar / power-on step)";
    if (meaning.plusOff) text += " + " + std::to_string(kOffTerm) + " (off)";
    return text;
}

}  // namespace

SerialByteMeaning DecodeSerialByte(std::uint8_t byte) {
    SerialByteMeaning meaning;
    if (!IsControlByte(byte)) {
        meaning.isChannel = true;
        meaning.channel = ChannelOfByte(byte);
        return meaning;
    }
    meaning.fineTuning = FineTuningOfByte(byte);
    SplitTerms(TermsOfByte(byte), meaning);
    return meaning;
}

bool IsSwitchOnStep(std::uint8_t first, std::uint8_t second) {
    // Compared as int, so a sum above 255 matches no first byte instead of wrapping round to a
    // small one.
    return IsControlByte(second) && int{first} == second + kSwitchOnTerm;
}

std::string DescribeSerialByte(std::uint8_t byte) {
    const SerialByteMeaning meaning = DecodeSerialByte(byte);
    return meaning.isChannel ? DescribeChannel(meaning) : DescribeControl(meaning);
}

}  // namespace kestrane
