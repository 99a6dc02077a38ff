/*
 * Splits text into trimmed key and value views, which stay usable only as long as the text they
 * point into.
 */
#include "common/key_value_lines.h"

#include <algorithm>

namespace kestrane::common {
namespace {

std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

}  // namespace

std::vector<KeyValueLine> KeyValueLines(std::string_view text, const KeyValueFormat& format) {
    std::vector<KeyValueLine> lines;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // The CR goes before the trimming, as it would otherwise shield the blanks in front of it.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trimmed(line, format.blanks);
        if (line.empty() || (format.comments && line.front() == '#')) continue;
        // The line is already trimmed, so a blank found here has something after it: separated is
        // false exactly when the value is empty, even if blanks followed the key.
        const std::size_t blank = std::min(line.find_first_of(format.blanks), line.size());
        lines.push_back(
            {number, line, line.substr(0, blank), Trimmed(line.substr(blank), format.blanks), blank < line.size()});
    }
    return lines;
}

}  // namespace kestrane::common
