// The last sequence the broker acknowledged, kept beside the station log so
// that after a crash the outbox repeats at most what was in flight.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrane::monitoring {

// <folder>/monitoring-acknowledged: the sequence in decimal and a newline.
std::filesystem::path AcknowledgedFile(const std::filesystem::path& logFolder);

struct ReadSequence {
    std::optional<std::uint64_t> sequence;  // nullopt: no file, or a problem
    std::string problem;                    // set when the file is there but cannot be used
};
ReadSequence ReadAcknowledged(const std::filesystem::path& logFolder);

// Written whole or not at all: a temporary file, fsync, rename, fsync of
// the folder. The problem, or empty.
std::string WriteAcknowledged(const std::filesystem::path& logFolder, std::uint64_t sequence);

}  // namespace kestrane::monitoring
