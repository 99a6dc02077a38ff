// SHA-256 from the system's library: nettle on Linux, CNG on Windows
// (sha256_posix.cpp, sha256_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace kestrane::station_log::record {

// The digest of the bytes as 64 lower-case hex digits. Throws
// std::runtime_error when the library cannot compute it.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kestrane::station_log::record
