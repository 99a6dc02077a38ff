#include "usb/emulator/state_folder.h"

#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

namespace kestrane::usb::emulator {
namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::OpenMode;

constexpr std::size_t kLongestSettingsText = 512;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Written beside the target and renamed over it, so a reader sees the old
// file or the new one, never a part.
bool ReplaceFileAtomically(const fs::path& path, std::span<const std::uint8_t> content) {
    fs::path temporary = path;
    temporary += ".new";
    {
        File file = File::Open(temporary, OpenMode::kReadWrite);
        if (!file.IsOpen() || !file.Truncate(0) || !file.WriteAt(0, content) || !file.SyncData()) return false;
    }
    if (!platform::RenameOver(temporary, path)) return false;
    platform::SyncFolder(path.parent_path());
    return true;
}

EepromImage ErasedImage() {
    EepromImage image;
    image.fill(kErasedByte);
    return image;
}

}  // namespace

StateFolderPaths::StateFolderPaths(const fs::path& folderPath)
    : folder(folderPath),
      lock(folderPath / "lock"),
      settings(folderPath / "settings"),
      eeprom(folderPath / "eeprom.bin"),
      calls(folderPath / "calls.log"),
      olderCalls(folderPath / "calls.log.1"),
      serial(folderPath / "serial.log"),
      olderSerial(folderPath / "serial.log.1") {}

std::optional<fs::path> ResolveStateFolder() {
    if (auto chosen = platform::PathFromEnvironment("AVR309_EMULATOR_DIR")) return chosen;
    if (auto base = platform::UserStateBase()) return *base / "avr309-emulator";
    return std::nullopt;
}

std::string DescribeEepromProblem(const EepromHealth& health) {
    switch (health.condition) {
        case EepromCondition::kHealthy:
            return {};
        case EepromCondition::kWrongSize:
            return "eeprom.bin holds " + std::to_string(health.size) + " bytes instead of " +
                   std::to_string(kEepromSize) + "; the module does not answer until 'reset'";
        case EepromCondition::kNotAFile:
            return "eeprom.bin is not a regular file; the module does not answer until 'reset'";
        case EepromCondition::kUnreadable:
            break;
    }
    return "eeprom.bin cannot be opened; the module does not answer until 'reset'";
}

StateFolder::StateFolder(const fs::path& folder, RecordLimits limits)
    : paths_(folder),
      calls_(paths_.calls, paths_.olderCalls, limits.calls),
      serial_(paths_.serial, paths_.olderSerial, limits.serial) {}

std::optional<StateFolder> StateFolder::Open(const fs::path& folderPath, RecordLimits limits, std::string& error) {
    std::error_code failure;
    fs::create_directories(folderPath, failure);
    if (failure || !fs::is_directory(folderPath, failure)) {
        error = "cannot use state folder " + folderPath.string() + ": " +
                (failure ? failure.message() : std::string("not a folder"));
        return std::nullopt;
    }
    StateFolder folder(folderPath, limits);
    const Lock lock(folder);
    if (!lock.held()) {
        error = "cannot lock " + folder.paths_.lock.string();
        return std::nullopt;
    }
    if (!folder.CreateMissingFiles()) {
        error = "cannot create the files of state folder " + folderPath.string();
        return std::nullopt;
    }
    return folder;
}

bool StateFolder::CreateMissingFiles() {
    if (!platform::StatusOfPath(paths_.settings) &&
        !ReplaceFileAtomically(paths_.settings, BytesOf(FormatSettings({})))) {
        return false;
    }
    if (!platform::StatusOfPath(paths_.eeprom) && !ReplaceFileAtomically(paths_.eeprom, ErasedImage())) {
        return false;
    }
    // A reader of a record always finds the file.
    return calls_.CreateIfMissing() && serial_.CreateIfMissing();
}

StateFolder::Lock::Lock(const StateFolder& folder)
    : file_(File::Open(folder.paths_.lock, OpenMode::kReadWrite)), held_(file_.IsOpen() && file_.LockExclusive()) {}

std::optional<Settings> StateFolder::ReadSettings() {
    File file = File::Open(paths_.settings, OpenMode::kRead);
    if (!file.IsOpen() && CreateMissingFiles()) file = File::Open(paths_.settings, OpenMode::kRead);
    if (!file.IsOpen()) return std::nullopt;
    std::array<std::uint8_t, kLongestSettingsText + 1> buffer;
    const std::optional<std::size_t> count = file.ReadAt(0, buffer);
    if (!count || *count > kLongestSettingsText) return std::nullopt;
    return ParseSettings(std::string_view(reinterpret_cast<const char*>(buffer.data()), *count));
}

bool StateFolder::WriteSettings(const Settings& settings) {
    const std::string text = FormatSettings(settings);
    File file = File::Open(paths_.settings, OpenMode::kReadWrite);
    return file.IsOpen() && file.WriteAt(0, BytesOf(text)) && file.Truncate(text.size());
}

bool StateFolder::ReplaceSettings(const Settings& settings) {
    return ReplaceFileAtomically(paths_.settings, BytesOf(FormatSettings(settings)));
}

EepromHealth StateFolder::CheckEeprom() {
    std::optional<platform::PathStatus> named = platform::StatusOfPath(paths_.eeprom);
    if (!named && CreateMissingFiles()) named = platform::StatusOfPath(paths_.eeprom);
    if (!named) return {EepromCondition::kUnreadable, 0};
    if (!named->regular) return {EepromCondition::kNotAFile, 0};
    if (named->size != kEepromSize) return {EepromCondition::kWrongSize, named->size};
    if (!File::Open(paths_.eeprom, OpenMode::kReadWrite).IsOpen()) return {EepromCondition::kUnreadable, named->size};
    return {EepromCondition::kHealthy, named->size};
}

bool StateFolder::ReadEepromByte(std::uint16_t address, std::uint8_t& value) {
    const File file = File::Open(paths_.eeprom, OpenMode::kRead);
    std::uint8_t byte = 0;
    if (!file.IsOpen() || file.ReadAt(address, std::span(&byte, 1)) != 1) return false;
    value = byte;
    return true;
}

bool StateFolder::WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    File file = File::Open(paths_.eeprom, OpenMode::kReadWrite);
    return file.IsOpen() && file.WriteAt(address, std::span(&value, 1)) && file.SyncData();
}

std::optional<EepromImage> StateFolder::ReadEeprom() {
    const File file = File::Open(paths_.eeprom, OpenMode::kRead);
    EepromImage image;
    if (!file.IsOpen() || file.ReadAt(0, image) != image.size()) return std::nullopt;
    return image;
}

bool StateFolder::EraseEeprom() {
    // Whatever stands in the file's place goes, so that reset always repairs.
    if (const auto named = platform::StatusOfPath(paths_.eeprom); named && !named->regular) {
        std::error_code error;
        fs::remove_all(paths_.eeprom, error);
    }
    return ReplaceFileAtomically(paths_.eeprom, ErasedImage());
}

bool StateFolder::ClearRecords() {
    const bool callsCleared = calls_.Clear();
    const bool serialCleared = serial_.Clear();
    return callsCleared && serialCleared;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return error ? std::nullopt : std::optional<std::string>(std::string());
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return std::nullopt;
    return content;
}

}  // namespace kestrane::usb::emulator
