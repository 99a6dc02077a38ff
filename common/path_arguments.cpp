/*
 * Turns argument text into paths and words the refusal of relative ones.
 */
#include "common/path_arguments.h"

#include "common/escaped_text.h"

namespace kestrane::common {

std::filesystem::path PathOfArgument(std::string_view argument) {
    // A plain char string would be read in the ANSI code page on Windows; char8_t marks the bytes
    // as UTF-8.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

std::optional<std::filesystem::path> AbsolutePathArgument(std::string_view argument) {
    std::filesystem::path path = PathOfArgument(argument);
    // On Windows "C:log" counts as relative too: it names a drive but no root directory.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::string RelativePathReason(std::string_view program) {
    return "a relative one would depend on the folder " + std::string(program) + " is started from";
}

std::string RelativePathRefusal(std::string_view option, std::string_view argument, std::string_view program) {
    return std::string(option) + " needs an absolute path, not " + Quoted(argument) + ": " +
           RelativePathReason(program);
}

}  // namespace kestrane::common
