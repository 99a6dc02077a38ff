#pragma once

// The "key value" line files (the emulator's settings, the monitoring
// configuration): one setting a line, the key up to the first blank, the
// value after it; CRLF or LF line ends, the last line's end optional.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrane::common {

// What a file format counts as a blank and whether it has comment lines.
struct KeyValueFormat {
    std::string_view blanks = " \t";
    bool comments = false;  // a line whose first character other than a blank is '#'
};

struct KeyValueLine {
    std::size_t number = 0;  // from 1, for messages
    std::string_view text;   // the whole line, without its end or the blanks around it
    std::string_view key;
    std::string_view value;  // without the blanks around it; may be empty
    bool separated = false;  // a blank stands between the key and the rest
};

// The lines of `text` other than blank lines (and comments, where the format
// has them), in order; each view points into `text`.
std::vector<KeyValueLine> KeyValueLines(std::string_view text, const KeyValueFormat& format);

}  // namespace kestrane::common
