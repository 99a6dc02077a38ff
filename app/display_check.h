// Whether the Qt program can reach the display its platform would open.
// Qt ends a program that cannot reach it with an abort and advice to
// reinstall; asked first, the program says instead which display could not
// be opened and how to run without one.
#pragma once

#include <optional>
#include <string>

namespace kestrane::app {

// The line that says which display could not be opened and how to run
// with none; nullopt when it can be opened, or when the platform chosen
// (-platform, else QT_QPA_PLATFORM) opens no display (offscreen, vnc, ...).
std::optional<std::string> UnreachableDisplay(int argc, char* argv[]);

}  // namespace kestrane::app
