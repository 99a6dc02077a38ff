#pragma once

// The programs' standard output and error as a console shows them: UTF-8
// text written so that every character shows (UTF-16 on a Windows console,
// whatever its code page), and the console's width for text laid out to it.

#include <cstddef>
#include <functional>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace kestrane::os {

enum class ConsoleStream { kOutput, kError };

// The columns of the console the stream writes to; nullopt where it writes
// to none (a file, a pipe).
std::optional<std::size_t> TerminalColumns(ConsoleStream stream);

// The terminal's columns, else those the variable COLUMNS names; nullopt
// when neither is known.
std::optional<std::size_t> ConsoleColumns(ConsoleStream stream);

// Writes UTF-8 text to the stream: on a Windows console as UTF-16 through
// WriteConsoleW; to a file or a pipe, and on Linux, as its bytes. False
// when it could not be written.
bool WriteText(ConsoleStream stream, std::string_view text);

// A stream buffer that hands its text to a writer in whole UTF-8 characters,
// so that a console converting each piece never gets half of one: an
// unfinished character at a flush waits for its rest, and at the end goes
// as it is.
class WholeCharacterBuffer final : public std::streambuf {
public:
    using Writer = std::function<bool(std::string_view text)>;
    explicit WholeCharacterBuffer(Writer writer) : writer_(std::move(writer)) {}
    ~WholeCharacterBuffer() override;

    // Writes what is held, an unfinished character too; false when it failed.
    bool Drain();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool WriteUpTo(std::size_t end);

    Writer writer_;
    std::string held_;
};

// While it lives, std::cout and std::cerr write through WriteText.
class ConsoleStreams {
public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

private:
    WholeCharacterBuffer output_;
    WholeCharacterBuffer error_;
    std::streambuf* savedOutput_;
    std::streambuf* savedError_;
};

}  // namespace kestrane::os
