#pragma once

// The emulated module's records: the call log and the serial record, each
// an append-only file bounded by moving it to its ".1" file, replacing the
// older one, when it passes its limit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::usb::emulator {

// Size at which each record moves to its ".1" file.
struct RecordLimits {
    std::uint64_t calls = 4u << 20;
    std::uint64_t serial = 1u << 20;
    // AVR309_EMULATOR_RECORD_LIMIT (bytes) sets both, so rotation can be
    // exercised without megabytes of calls.
    static RecordLimits FromEnvironment();
};

struct SerialByteRecord {
    std::uint64_t nanoseconds = 0;
    std::uint8_t byte = 0;
};

std::string FormatSerialLine(std::uint64_t nanoseconds, std::uint8_t byte);
// Complete lines only; a malformed line is skipped.
std::vector<SerialByteRecord> ParseSerialRecord(std::string_view text);

class RotatingRecord {
public:
    RotatingRecord(std::filesystem::path path, std::filesystem::path olderPath, std::uint64_t limit);
    bool Append(std::string_view line);
    bool CreateIfMissing();
    bool Clear();

private:
    std::filesystem::path path_;
    std::filesystem::path olderPath_;
    std::uint64_t limit_;
};

}  // namespace kestrane::usb::emulator
