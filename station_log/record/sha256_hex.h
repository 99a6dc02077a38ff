// The digest's bytes as lower-case hex, shared by both SHA-256 files.
#pragma once

#include <cstddef>
#include <string>

namespace kestrane::station_log::record {

inline std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

}  // namespace kestrane::station_log::record
