/*
 * Turns outside text into printable UTF-8 by walking it one character at a time. PrintableLength
 * decides whether the bytes at a position form a printable character, and Escaped copies those or
 * writes a single byte as a hex escape and tries again at the next one.
 */
#include "usb/text/escaped_text.h"

namespace kestrane::usb::text {
namespace {

bool IsContinuation(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the printable UTF-8 character at `at`; 0 for a control
// character, a C1 control or a byte that does not start a valid sequence.
std::size_t PrintableLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        // U+0080..U+009F are the C1 controls (CSI among them).
        return IsContinuation(text, at + 1, lead == 0xC2 ? 0xA0 : 0x80) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
        // would be a surrogate.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs 90 or more to rule out overlong forms; F4 stops at 8F because U+10FFFF is the
        // last code point.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) &&
                       IsContinuation(text, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

std::string Escaped(std::string_view text, std::size_t longest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < longest; ++characters) {
        const std::size_t length = PrintableLength(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Only one byte is consumed, so a sequence cut short as E2 82 gives \xe2\x82, counted as
        // two characters.
        const auto byte = static_cast<unsigned char>(text[at++]);
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0xF];
    }
    if (at < text.size()) shown += "\u2026";
    return shown;
}

}  // namespace kestrane::usb::text
