/*
 * Suggests the two-dash form of a long option typed with one dash, matching the word before any
 * '='.
 */
#include "common/option_spelling.h"

namespace kestrane::common {

std::optional<std::string> TwoDashSpelling(std::string_view argument, std::span<const std::string_view> longNames) {
    if (argument.size() < 3 || argument[0] != '-' || argument[1] == '-') return std::nullopt;
    // Without '=', find gives npos, and npos - 1 still reaches past the end, so the whole word is
    // taken.
    const std::string_view word = argument.substr(1, argument.find('=') - 1);
    for (const std::string_view name : longNames) {
        if (name.size() > 1 && name == word) return "--" + std::string(name);
    }
    return std::nullopt;
}

std::string TwoDashesHint(std::string_view spelled) { return "; options take two dashes: " + std::string(spelled); }

}  // namespace kestrane::common
