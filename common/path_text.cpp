/*
 * Copies a path's UTF-8 form byte by byte into a plain string, which ShownPath then escapes.
 */
#include "common/path_text.h"

#include "common/escaped_text.h"

namespace kestrane::common {

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ShownPath(const std::filesystem::path& path) { return Escaped(PathText(path)); }

}  // namespace kestrane::common
