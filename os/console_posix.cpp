/*
 * Measures and writes to the standard streams straight through their descriptors, with no buffer
 * in between.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "os/console.h"

namespace kestrane::os {
namespace {

int DescriptorOf(ConsoleStream stream) { return stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

std::optional<std::size_t> TerminalColumns(ConsoleStream stream) {
    winsize size{};
    // A pipe or file has no width, and a terminal may report 0 columns when it does not know; both
    // give nullopt.
    if (!isatty(DescriptorOf(stream)) || ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

bool WriteText(ConsoleStream stream, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(DescriptorOf(stream), text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // One write may take only part: when 4 of 10 bytes go, the other 6 are tried next.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace kestrane::os
