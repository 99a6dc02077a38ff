/*
 * Turns arbitrary bytes into text that can be shown, and measures, shortens and wraps UTF-8.
 * Utf8Length is the base: the escaping functions step through the text by the length it gives and
 * write a byte it rejects as \xNN. ShownValue and ShortenedLine both split their text into units
 * first, so that Shortened can drop the middle without splitting a character or an escape. The
 * counting and wrapping functions look only at lead bytes, and so expect text that is already
 * valid UTF-8.
 */
#include "common/escaped_text.h"

#include <algorithm>

namespace kestrane::common {
namespace {

// The length of the printable UTF-8 character at `at`; 0 for a control
// character, a C1 control or a byte that does not start a valid sequence.
std::size_t PrintableLength(std::string_view text, std::size_t at) {
    const std::size_t length = Utf8Length(text.substr(at));
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
    // U+0080..U+009F are the C1 controls (CSI among them).
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
    return length;
}

// One character of a value as Escaped shows it, and the bytes it stands for.
struct ShownUnit {
    std::string shown;
    std::size_t bytes = 0;
};

std::vector<ShownUnit> ShownUnits(std::string_view text) {
    std::vector<ShownUnit> units;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = PrintableLength(text, at);
        if (length > 0) {
            units.push_back({std::string(text.substr(at, length)), length});
            at += length;
        } else {
            // Only one byte is taken, so reading resumes at the very next one: E2 82 followed by A
            // becomes \xe2, \x82 and A.
            units.push_back({"\\x" + HexText(text.substr(at++, 1)), 1});
        }
    }
    return units;
}

}  // namespace

// The lead byte fixes the length and, for some leads, a narrower range for the second byte. C0 and
// C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they give 0, as does a
// stray continuation byte.
std::size_t Utf8Length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

std::string Escaped(std::string_view text, std::size_t longest) {
    std::string shown;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < longest; ++characters) {
        // A run of printable ASCII, most of any text, taken at once.
        const std::size_t most = at + std::min(text.size() - at, longest - characters);
        std::size_t run = at;
        while (run < most && text[run] >= 0x20 && text[run] < 0x7F) ++run;
        if (run - at > 1) {
            shown.append(text.substr(at, run - at));
            // The loop's own increment counts the run's last character. For abc and a line end
            // with a limit of 3, characters becomes 2 here, then 3, and the result is abc and the
            // ellipsis.
            characters += run - at - 1;
            at = run;
            continue;
        }
        const std::size_t length = PrintableLength(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        shown += "\\x" + HexText(text.substr(at++, 1));
    }
    if (at < text.size()) shown += "\u2026";
    return shown;
}

namespace {

// The units, or when there are more than `longest`, the first and last half
// of them with the middle said by its bytes.
std::string Shortened(const std::vector<ShownUnit>& units, std::size_t longest) {
    std::string shown;
    if (units.size() <= longest) {
        for (const ShownUnit& unit : units) shown += unit.shown;
        return shown;
    }
    // Ten letters a to j with a limit of 5 keep 2 at the head and 3 at the tail: ab…(5 bytes)…hij.
    // The marker comes on top of the limit.
    const std::size_t head = longest / 2;
    const std::size_t tail = longest - head;
    std::size_t leftOut = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i < head || i >= units.size() - tail) {
            shown += units[i].shown;
        } else {
            // For ShownValue an escaped byte counts as 1 here; for ShortenedLine the escape is
            // itself the text and counts as 4.
            leftOut += units[i].bytes;
            if (i + 1 == units.size() - tail) shown += "\u2026(" + Counted(leftOut, "byte", "bytes") + ")\u2026";
        }
    }
    return shown;
}

}  // namespace

std::string ShownValue(std::string_view text, std::size_t longest) { return Shortened(ShownUnits(text), longest); }

std::string ShortenedLine(std::string_view line, std::size_t longest) {
    std::vector<ShownUnit> units;
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t at = 0; at < line.size();) {
        std::size_t length = Utf8Length(line.substr(at));
        if (line.substr(at, 2) == "\\x" && at + 3 < line.size() && isHex(line[at + 2]) && isHex(line[at + 3])) {
            length = 4;  // an escape, kept whole
        }
        // A byte that is not valid UTF-8 still makes a unit of its own; a length of 0 would stall
        // the loop.
        if (length == 0) length = 1;
        units.push_back({std::string(line.substr(at, length)), length});
        at += length;
    }
    return Shortened(units, longest);
}

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text.substr(at));
        if (length > 0) {
            valid.append(text.substr(at, length));
            at += length;
            continue;
        }
        valid += "\\x" + HexText(text.substr(at++, 1));
    }
    return valid;
}

std::string Quoted(std::string_view text) { return "'" + Escaped(text, kLongestQuoted) + "'"; }

std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = kDigits[byte >> 4];
        hex[2 * i + 1] = kDigits[byte & 0xF];
    }
    return hex;
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::size_t WholeUtf8Prefix(std::string_view text) {
    const std::size_t size = text.size();
    // Three bytes back is enough, as the longest unfinished sequence is a four-byte one lacking
    // its last. For a, E2, 82 the lead is found at back 2 and needs 3, so the result is 1; with AC
    // added the sequence is complete and the whole size is returned.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t needed = byte >= 0xF8 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t BytesOfCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        // Stops on the lead byte of the first character beyond the count, so the last counted one
        // keeps its continuation bytes: for aéb and 2 this gives 3.
        if (characters++ == count) break;
    }
    return at;
}

namespace {

// Where a line may end after a path separator within text, one that leaves
// more than the separator on the line: 0 for nowhere.
std::size_t AfterLastSeparator(std::string_view text) {
    const std::size_t separator = text.find_last_of("/\\");
    return separator == std::string_view::npos || separator == 0 ? 0 : separator + 1;
}

}  // namespace

std::vector<std::string> WrappedLines(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    while (CharacterCount(text) > width) {
        const std::size_t limit = BytesOfCharacters(text, width);
        // The search includes position limit itself, since that space is dropped: hello world at
        // width 5 gives hello and world. A space at 0 is not used, as it would make an empty line.
        std::size_t cut = text.rfind(' ', limit);
        const bool atSpace = cut != std::string_view::npos && cut > 0;
        // At width 8, /usr/local/bin breaks into /usr/, local/ and bin, each separator staying at
        // its line's end.
        if (!atSpace) cut = AfterLastSeparator(text.substr(0, limit));
        // The cut must be above 0 or the loop would never shorten the text, hence the need for a
        // width of at least 1.
        if (cut == 0) cut = limit;
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(atSpace ? cut + 1 : cut);
    }
    lines.emplace_back(text);
    return lines;
}

}  // namespace kestrane::common
