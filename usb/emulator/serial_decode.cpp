/*
 * Turns one serial byte into its meaning and into a line of text. Bytes below 128 carry a channel
 * number; those from 128 up carry a fine tuning of 0 to 7 plus a sum of the terms 8, 16 and 40.
 * Decoding fills a SerialByteMeaning, and the describing functions word it without looking at the
 * byte again. Every byte value gets a result, with odd ones marked as such.
 */
#include "usb/emulator/serial_decode.h"

namespace avr309emu {

namespace {

constexpr int kFirstControlByte = 128;
// Byte 58 is channel 21 and byte 106 channel 69.
constexpr int kChannelOffset = 37;
constexpr int kLowestChannel = 21;
constexpr int kHighestChannel = 69;

// Splits the terms above the fine tuning into distinct 8, 16 and 40; every
// subset has its own sum, so at most one split fits.
void SplitTerms(int terms, SerialByteMeaning& meaning) {
    // The sums reached are 0, 8, 16, 24, 40, 48, 56 and 64. So 24 sets 8 and 16, while 32 fits no
    // subset.
    for (int subset = 0; subset < 8; ++subset) {
        const bool with_8 = (subset & 1) != 0;
        const bool with_16 = (subset & 2) != 0;
        const bool with_40 = (subset & 4) != 0;
        if (8 * with_8 + 16 * with_16 + 40 * with_40 == terms) {
            meaning.plus_8 = with_8;
            meaning.plus_16 = with_16;
            meaning.plus_40 = with_40;
            return;
        }
    }
    // Never zero here, as zero matches the empty subset; DescribeControl relies on that to tell
    // the two cases apart.
    meaning.unread_terms = terms;
}

std::string DescribeChannel(const SerialByteMeaning& meaning) {
    std::string text = "channel " + std::to_string(meaning.channel);
    // Decoding does not limit the channel: byte 0 gives -37, which is shown with this note.
    if (meaning.channel < kLowestChannel || meaning.channel > kHighestChannel) {
        text += " (outside " + std::to_string(kLowestChannel) + ".." + std::to_string(kHighestChannel) + ")";
    }
    return text;
}

std::string DescribeControl(const SerialByteMeaning& meaning) {
    const int base = kFirstControlByte + meaning.fine_tuning;
    std::string text = "control: fine tuning " + std::to_string(meaning.fine_tuning) + ", " + std::to_string(base);
    if (meaning.unread_terms != 0) {
        // Byte 165 reads "control: fine tuning 5, 133 + 32 (not a known combination)".
        return text + " + " + std::to_string(meaning.unread_terms) + " (not a known combination)";
    }
    if (!meaning.plus_8 && !meaning.plus_16 && !meaning.plus_40) return text + " (base)";
    if (meaning.plus_8) text += " + 8 (power flag)";
    if (meaning.plus_16) text += " + 16 (test bar / power-on step)";
    if (meaning.plus_40) text += " + 40 (off)";
    return text;
}

}  // namespace

SerialByteMeaning DecodeSerialByte(std::uint8_t byte) {
    SerialByteMeaning meaning;
    if (byte < kFirstControlByte) {
        meaning.is_channel = true;
        meaning.channel = byte - kChannelOffset;
        return meaning;
    }
    const int above_base = byte - kFirstControlByte;
    // All the terms are multiples of 8, so the remainder is the fine tuning alone. Byte 155 is 27
    // above the base: fine tuning 3 and terms 24.
    meaning.fine_tuning = above_base % 8;
    SplitTerms(above_base - meaning.fine_tuning, meaning);
    return meaning;
}

std::string DescribeSerialByte(std::uint8_t byte) {
    const SerialByteMeaning meaning = DecodeSerialByte(byte);
    return meaning.is_channel ? DescribeChannel(meaning) : DescribeControl(meaning);
}

}  // namespace avr309emu
