/*
 * Finds the console's width and puts buffers under std::cout and std::cerr that pass on whole
 * UTF-8 characters. Text gathers in held_ until there is enough of it or the stream is flushed;
 * then the whole characters go to the writer and an unfinished one stays for its remaining bytes.
 * Drain, called at the end, writes that remainder too.
 */
#include "os/console.h"

#include <cstdlib>

#include "common/escaped_text.h"
#include "common/numbers.h"

namespace kestrane::os {
namespace {

// Held text is written once it reaches this much, or at a flush.
constexpr std::size_t kHeldBytes = 4096;

// More columns than any console has: a mistake, not a width.
constexpr std::uint64_t kMostColumns = 10000;

}  // namespace

std::optional<std::size_t> ConsoleColumns(ConsoleStream stream) {
    if (const std::optional<std::size_t> columns = TerminalColumns(stream)) return columns;
    const char* named = std::getenv("COLUMNS");
    const std::optional<std::uint64_t> columns = named == nullptr ? std::nullopt : common::ParseDecimal(named);
    // A COLUMNS of 0, above the limit or not a number counts as unknown: "80" gives 80, "0" gives
    // nullopt.
    if (!columns || *columns == 0 || *columns > kMostColumns) return std::nullopt;
    return static_cast<std::size_t>(*columns);
}

WholeCharacterBuffer::~WholeCharacterBuffer() { Drain(); }

bool WholeCharacterBuffer::Drain() { return WriteUpTo(held_.size()); }

bool WholeCharacterBuffer::WriteUpTo(std::size_t end) {
    if (end == 0) return true;
    const bool written = writer_(std::string_view(held_).substr(0, end));
    // Removed even when the writer failed, so failed text is not tried again and cannot pile up.
    held_.erase(0, end);
    return written;
}

// The buffer sets up no put area, so single characters arrive here and take the same path as
// longer text. An eof carries no character and is answered with success.
WholeCharacterBuffer::int_type WholeCharacterBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize WholeCharacterBuffer::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    // With 4095 bytes of whole characters and the first byte of a two-byte one, 4096 are held:
    // 4095 are written and 1 stays. Returning 0 makes the stream report the failure.
    if (held_.size() >= kHeldBytes && !WriteUpTo(common::WholeUtf8Prefix(held_))) return 0;
    return count;
}

int WholeCharacterBuffer::sync() { return WriteUpTo(common::WholeUtf8Prefix(held_)) ? 0 : -1; }

ConsoleStreams::ConsoleStreams()
    : output_([](std::string_view text) { return WriteText(ConsoleStream::kOutput, text); }),
      error_([](std::string_view text) { return WriteText(ConsoleStream::kError, text); }),
      savedOutput_(std::cout.rdbuf(&output_)),
      savedError_(std::cerr.rdbuf(&error_)) {}

ConsoleStreams::~ConsoleStreams() {
    std::cout.flush();
    output_.Drain();
    error_.Drain();
    // The old buffers go back before output_ and error_ are destroyed; otherwise the global
    // streams would be left pointing at dead objects.
    std::cout.rdbuf(savedOutput_);
    std::cerr.rdbuf(savedError_);
}

}  // namespace kestrane::os
