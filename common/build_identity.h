#pragma once

// Which build is running, as the programs name it: the window's caption, the
// version line of --version and the station log's start of the panel.

#include <string>
#include <string_view>

namespace kestrane::common {

// "Windows" or "Linux".
std::string_view BuildPlatform();

// Windows: "32-bit" or "64-bit", as Windows itself names its programs;
// Linux: the machine, as uname -m names it ("x86_64", "aarch64").
std::string_view BuildArchitecture();

// "Windows, 64-bit", "Linux, x86_64".
std::string BuildIdentity();

// "kestrane-log 3.05 (Linux, x86_64)".
std::string VersionLine(std::string_view program, std::string_view version);

// Windows: "Kestrane (64-bit)", since both builds may be installed side by
// side; Linux: the name alone, as the window has always been named.
std::string WindowCaption(std::string_view name);

}  // namespace kestrane::common
