/*
 * Turns raw fuzz input into text and argument views, spells commands back into words, and aborts
 * on a broken property. The views borrow the input's bytes, so the input must outlive them.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace kestrane::testing::fuzz {

std::string_view TextOf(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string_view> SplitParts(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(separators);
        parts.push_back(text.substr(0, end));
        // The last part has no separator after it; without this break, npos + 1 would wrap to 0
        // and the loop would never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::vector<std::string_view> SplitArguments(std::string_view text) {
    // The explicit length keeps the NUL in the set; a plain literal would end at it.
    return SplitParts(text, std::string_view("\0\n", 2));
}

std::string Spelt(unsigned value, bool hex) {
    char text[16];
    std::snprintf(text, sizeof text, hex ? "0x%x" : "%u", value);
    return text;
}

std::vector<std::string> EepromSpelling(std::optional<unsigned> address, std::optional<unsigned> value, bool hex) {
    std::vector<std::string> words = {"eeprom"};
    if (address) words.push_back(Spelt(*address, hex));
    if (value) words.push_back(Spelt(*value, hex));
    return words;
}

void Require(bool holds, std::string_view property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()), property.data());
    std::abort();
}

}  // namespace kestrane::testing::fuzz
