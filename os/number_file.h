// A small file that holds one number in decimal and a newline, read only as
// a regular file of one name and replaced whole: the state kept beside the
// station log (the sequence monitoring has published, the one the broker
// acknowledged).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::os {

struct NumberRead {
    std::optional<std::uint64_t> value;  // nullopt: no file, or one that cannot be used
    std::string problem;                 // "<file>: <what>", when the file is there but cannot be used
    bool notANumber = false;             // it was read, and holds no number
};

// A link, a FIFO or a device is refused, never followed or waited on; the
// problem names what the file should hold (`noun`: "a sequence").
NumberRead ReadNumberFile(const std::filesystem::path& file, std::string_view noun);

// The file replaced whole through a temporary, synced with its folder
// (ReplaceAtomically). The problem, or empty.
std::string ReplaceNumberFile(const std::filesystem::path& file, std::uint64_t value, std::uint32_t permissions);

}  // namespace kestrane::os
