#pragma once

// What this build is, as messages and the station log name it.

#include <string>

namespace kestrane::common {

// The processor architecture the program was built for: "x86_64", "i686",
// "aarch64", "arm"; "unknown architecture" for any other.
std::string BuildArchitecture();

}  // namespace kestrane::common
