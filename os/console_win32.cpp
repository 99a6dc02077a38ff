/*
 * Writes UTF-8 text to a standard stream, choosing the route on each call: a console gets UTF-16
 * through WriteConsoleW, a file or pipe gets the bytes unchanged. Both routes loop until the whole
 * text is taken or a call fails or makes no progress.
 */
#include <windows.h>

#include <algorithm>

#include "os/console.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {
namespace {

HANDLE HandleOf(ConsoleStream stream) {
    HANDLE handle = GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE on
    // failure; folding them lets callers test for null alone.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// A console takes at most this many characters in one call on older Windows.
constexpr std::size_t kConsoleChunk = 8192;

bool WriteToConsole(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        const DWORD count = static_cast<DWORD>(std::min(text.size(), kConsoleChunk));
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), count, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

bool WriteToFile(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::size_t> TerminalColumns(ConsoleStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE handle = HandleOf(stream);
    if (handle == nullptr || !GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns. The window is measured, not
    // the wider buffer it may scroll over.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return static_cast<std::size_t>(columns);
}

bool WriteText(ConsoleStream stream, std::string_view text) {
    HANDLE handle = HandleOf(stream);
    if (handle == nullptr) return false;
    if (text.empty()) return true;
    DWORD mode = 0;
    // The call succeeds only on a console handle, so its success is the test; the mode itself is
    // not used.
    if (GetConsoleMode(handle, &mode)) return WriteToConsole(handle, Utf16(text));
    return WriteToFile(handle, text);
}

}  // namespace kestrane::os
