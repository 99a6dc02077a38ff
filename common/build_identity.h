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

// "Kestrane 3.05 (64-bit)", "Kestrane 3.05 (x86_64)".
std::string WindowCaption(std::string_view name, std::string_view version);

}  // namespace kestrane::common
