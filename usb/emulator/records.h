#pragma once

// The emulated module's records: the call log and the serial record, each
// an append-only file bounded by moving it to its ".1" file, replacing the
// older one, when it passes its limit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/safe_file.h"
#include "usb/emulator/kept_file.h"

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

// The most a reader takes of one record file: its end, from the first line
// that starts in it. A record stays near its limit, so this only bounds what
// stands in its place.
inline constexpr std::uint64_t kLongestRecordRead = 8u << 20;

// The last `longest` bytes of the file, from a line's start; a missing file
// reads as empty. nullopt with `failure` ("cannot read <path>: <reason>")
// when it cannot be read.
std::optional<std::string> ReadRecordTail(const std::filesystem::path& path, std::uint64_t longest,
                                          std::string& failure);

// "cannot <doing> <path>: <reason>", with the advice that fits the reason.
std::string DescribeFailure(std::string_view doing, const std::filesystem::path& path, const os::File& file);

// Each sets `failure` to the message when it returns false.
class RotatingRecord {
public:
    RotatingRecord(std::filesystem::path path, std::filesystem::path olderPath, std::uint64_t limit);
    bool Append(std::string_view line, std::string& failure);
    bool CreateIfMissing(std::string& failure);
    bool Clear(std::string& failure);
    // Lets go of the file kept open for appending.
    void Forget() { file_.Forget(); }
    // The next append looks at the name again.
    void Distrust() { file_.Distrust(); }

private:
    std::filesystem::path path_;
    std::filesystem::path olderPath_;
    std::uint64_t limit_;
    KeptFile file_;
};

}  // namespace kestrane::usb::emulator
