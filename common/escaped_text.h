#pragma once

// Outside text as a message or a label shows it: a file name, an argument.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::common {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 for
// ASCII); 0 when it starts with none.
std::size_t Utf8Length(std::string_view text);

// Text safe to print on a terminal: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 as \xNN; after `longest` characters cut, ending
// in "…".
std::string Escaped(std::string_view text, std::size_t longest = std::string_view::npos);

// The text with each byte that does not belong to well-formed UTF-8 written
// as \xNN, as Escaped writes it; everything else kept as it is.
std::string ValidUtf8(std::string_view text);

// The most characters of a user-given value (a path, a host) that a one-line
// message or a box shows.
inline constexpr std::size_t kLongestShown = 200;

// A user-given value as a one-line message shows it: escaped as Escaped
// escapes it; longer than `longest` characters, its start and its end kept
// (half each) and the middle replaced by "…(N bytes)…", N the bytes of the
// value left out. Never cut inside a character or an escape.
std::string ShownValue(std::string_view text, std::size_t longest = kLongestShown);

// The most characters of one line of a message on stderr.
inline constexpr std::size_t kLongestLine = 1000;

// A message's line, already shown (escaped), kept to `longest` characters
// as ShownValue keeps a value: its start and end, the middle said by its
// bytes; never cut inside a character or a \xNN escape. For stderr only:
// the station log keeps every entry's full text.
std::string ShortenedLine(std::string_view line, std::size_t longest = kLongestLine);

// The longest part of an argument a message quotes, in characters.
inline constexpr std::size_t kLongestQuoted = 64;

// An argument as a message shows it: escaped, cut at kLongestQuoted, in
// single quotes.
std::string Quoted(std::string_view text);

// Bytes as lower-case hex, two digits each: "00ff".
std::string HexText(std::string_view bytes);

// "1 entry", "2 entries": a count and the word for it.
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many);

// The length of text without the unfinished UTF-8 sequence it ends in, if
// it ends in one: what can be written now when the rest is still to come.
std::size_t WholeUtf8Prefix(std::string_view text);

// The characters of UTF-8 text as a terminal shows them: its lead bytes.
std::size_t CharacterCount(std::string_view text);
// The bytes of the first `count` characters of text.
std::size_t BytesOfCharacters(std::string_view text, std::size_t count);
// Lines of at most `width` characters (width >= 1), broken at the last space
// that allows it (the space dropped), else after the last path separator
// ('/' or '\\') that allows it, else within a word, never inside a character.
std::vector<std::string> WrappedLines(std::string_view text, std::size_t width);

}  // namespace kestrane::common
