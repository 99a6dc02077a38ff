/*
 * Turns arguments into paths, recognises long options typed with one dash, and words the messages
 * that refuse an argument.
 */
#include "common/command_line.h"

namespace kestrane::common {

std::filesystem::path PathOfArgument(std::string_view argument) {
    // A path reads char8_t text as UTF-8 on every platform, where plain char would follow the
    // native encoding.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

std::optional<std::filesystem::path> AbsolutePathArgument(std::string_view argument) {
    std::filesystem::path path = PathOfArgument(argument);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::string> TwoDashSpelling(std::string_view argument, std::span<const std::string_view> longNames) {
    if (argument.size() < 3 || argument[0] != '-' || argument[1] == '-') return std::nullopt;
    // For -port=80 the '=' is at 5, so 4 characters from 1 give port. Without a '=' the count is
    // huge and substr stops at the argument's end.
    const std::string_view word = argument.substr(1, argument.find('=') - 1);
    for (const std::string_view name : longNames) {
        if (name.size() > 1 && name == word) return "--" + std::string(name);
    }
    return std::nullopt;
}

std::string TwoDashesHint(std::string_view spelled) { return "; options take two dashes: " + std::string(spelled); }

std::string RelativePathReason(std::string_view program) {
    return "a relative one would depend on the folder " + std::string(program) + " is started from";
}

std::string RelativePathRefusal(std::string_view option, std::string_view argument, std::string_view program) {
    return std::string(option) + " needs an absolute path, not " + Quoted(argument) + ": " +
           RelativePathReason(program);
}

}  // namespace kestrane::common
