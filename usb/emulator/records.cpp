#include "usb/emulator/records.h"

#include <utility>

#include "usb/emulator/platform.h"
#include "usb/emulator/settings.h"

namespace kestrane::usb::emulator {

RecordLimits RecordLimits::FromEnvironment() {
    RecordLimits limits;
    if (const auto text = platform::PathFromEnvironment("AVR309_EMULATOR_RECORD_LIMIT")) {
        if (const auto limit = ParseDecimal(text->string()); limit && *limit > 0) {
            limits.calls = *limit;
            limits.serial = *limit;
        }
    }
    return limits;
}

std::string FormatSerialLine(std::uint64_t nanoseconds, std::uint8_t byte) {
    return std::to_string(nanoseconds) + ' ' + std::to_string(byte) + '\n';
}

std::vector<SerialByteRecord> ParseSerialRecord(std::string_view text) {
    std::vector<SerialByteRecord> records;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const auto nanoseconds = ParseDecimal(line.substr(0, space));
        const auto byte = ParseByte(line.substr(space + 1));
        if (nanoseconds && byte) records.push_back({*nanoseconds, *byte});
    }
    return records;
}

RotatingRecord::RotatingRecord(std::filesystem::path path, std::filesystem::path olderPath, std::uint64_t limit)
    : path_(std::move(path)), olderPath_(std::move(olderPath)), limit_(limit) {}

bool RotatingRecord::Append(std::string_view line) {
    platform::File file = platform::File::Open(path_, platform::OpenMode::kAppend);
    if (!file.IsOpen() || !file.Append(line)) return false;
    const std::optional<std::uint64_t> size = file.Size();
    file.Close();
    if (!size || *size < limit_) return true;
    return platform::RenameOver(path_, olderPath_);
}

bool RotatingRecord::CreateIfMissing() {
    return platform::StatusOfPath(path_) || platform::File::Open(path_, platform::OpenMode::kAppend).IsOpen();
}

bool RotatingRecord::Clear() {
    return platform::RemoveFile(olderPath_) && platform::RemoveFile(path_) && CreateIfMissing();
}

}  // namespace kestrane::usb::emulator
