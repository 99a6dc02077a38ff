/*
 * Keeps a simulated module's settings, EEPROM image and two logs in one folder that several
 * processes can share. StateFolder::Open creates what is missing; after that a caller takes
 * StateFolder::Lock before reading or changing state, since the other methods take no lock
 * themselves. Files stay open between calls: TrackedFile compares the identity its path has now
 * with the one it holds and reopens on a difference, which is how a replacement made by another
 * process is noticed. CheckEeprom must come before the EEPROM byte and image reads and writes,
 * because they use the handle it leaves open.
 */
#include "usb/emulator/module_state.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace avr309emu {

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::FileStatus;
using platform::OpenMode;

// The longest text FormatSettings writes for values that ParseSettings accepts is 77 bytes, so
// this bounds the read with ample room.
constexpr std::size_t kLongestSettingsText = 512;

// from_chars takes no leading space or plus sign, and stop must reach the end, so "12x" is refused
// although 12 was read. A number too large for Number is an error and does not wrap.
template <typename Number>
std::optional<Number> ParseDecimal(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<bool> ParseYesNo(std::string_view text) {
    if (text == "yes") return true;
    if (text == "no") return false;
    return std::nullopt;
}

// Parsed as unsigned first, so that 256 is seen and refused; a direct cast would wrap it to 0.
std::optional<std::uint8_t> ParseByte(std::string_view text) {
    const auto value = ParseDecimal<unsigned>(text);
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Applies one "key value" line; false for an unknown key or a bad value.
bool ApplySetting(std::string_view key, std::string_view value, Settings& settings) {
    if (key == "plugged") {
        const auto plugged = ParseYesNo(value);
        if (plugged) settings.plugged = *plugged;
        return plugged.has_value();
    }
    if (key == "fail-reads") {
        const auto fail = ParseYesNo(value);
        if (fail) settings.fail_reads = *fail;
        return fail.has_value();
    }
    if (key == "delay-ms") {
        const auto delay = ParseDecimal<std::uint32_t>(value);
        // 60000 is accepted; 60001 is refused and leaves delay_ms as it was.
        if (delay && *delay <= kLongestDelayMs) settings.delay_ms = *delay;
        return delay && *delay <= kLongestDelayMs;
    }
    if (key == "port-direction" || key == "port-output") {
        const auto byte = ParseByte(value);
        if (byte) (key == "port-direction" ? settings.port_direction : settings.port_output) = *byte;
        return byte.has_value();
    }
    return false;
}

// A key's position here is its slot in the seen array of ParseSettings, which demands every key
// listed. A key added here must therefore also be written by FormatSettings and handled by
// ApplySetting, or the text written would no longer parse.
constexpr std::array<std::string_view, 5> kSettingKeys = {"plugged", "delay-ms", "fail-reads", "port-direction",
                                                          "port-output"};

std::size_t IndexOfKey(std::string_view key) {
    for (std::size_t index = 0; index < kSettingKeys.size(); ++index) {
        if (kSettingKeys[index] == key) return index;
    }
    return kSettingKeys.size();
}

// Written beside the target and renamed over it, so a reader sees the old
// file or the new one, never a part.
bool ReplaceFileAtomically(const fs::path& path, std::span<const std::uint8_t> content) {
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system. Its name is fixed, so it is the state folder's lock that keeps two writers from
    // sharing it.
    fs::path temporary = path;
    temporary += ".new";
    {
        // Open keeps existing content, so Truncate(0) drops what an interrupted run may have left.
        // The sync comes before the rename, or a crash could leave the final name on data that
        // never reached the disk. The block ends here so that the file is closed when it is
        // renamed.
        File file = File::Open(temporary, OpenMode::kReadWrite);
        if (!file.IsOpen() || !file.Truncate(0) || !file.WriteAt(0, content) || !file.SyncData()) return false;
    }
    if (!platform::RenameOver(temporary, path)) return false;
    platform::SyncFolder(path.parent_path());
    return true;
}

bool ReplaceFileAtomically(const fs::path& path, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return ReplaceFileAtomically(path, std::span<const std::uint8_t>(bytes, text.size()));
}

EepromImage ErasedImage() {
    EepromImage image;
    image.fill(kErasedByte);
    return image;
}

}  // namespace

std::string FormatSettings(const Settings& settings) {
    std::ostringstream text;
    // unsigned{} makes the stream print a number; a bare uint8_t would be written as a character.
    text << "plugged " << (settings.plugged ? "yes" : "no") << '\n'
         << "delay-ms " << settings.delay_ms << '\n'
         << "fail-reads " << (settings.fail_reads ? "yes" : "no") << '\n'
         << "port-direction " << unsigned{settings.port_direction} << '\n'
         << "port-output " << unsigned{settings.port_output} << '\n';
    return text.str();
}

std::optional<Settings> ParseSettings(std::string_view text) {
    Settings settings;
    std::array<bool, kSettingKeys.size()> seen{};
    while (!text.empty()) {
        const std::size_t end_of_line = text.find('\n');
        // Text cut off before its last newline is refused, even if the part that is there would
        // read as a valid value.
        if (end_of_line == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end_of_line);
        text.remove_prefix(end_of_line + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, space);
        const std::size_t index = IndexOfKey(key);
        // Tested before the value is applied, so a repeated key fails the whole text instead of
        // overriding the first value.
        if (index == kSettingKeys.size() || seen[index]) return std::nullopt;
        if (!ApplySetting(key, line.substr(space + 1), settings)) return std::nullopt;
        seen[index] = true;
    }
    // Catches missing keys, and with them empty text, for which the loop above never runs.
    for (const bool key_seen : seen) {
        if (!key_seen) return std::nullopt;
    }
    return settings;
}

StateFolderPaths::StateFolderPaths(const fs::path& folder_path)
    : folder(folder_path),
      lock(folder_path / "lock"),
      settings(folder_path / "settings"),
      eeprom(folder_path / "eeprom.bin"),
      calls(folder_path / "calls.log"),
      older_calls(folder_path / "calls.log.1"),
      serial(folder_path / "serial.log"),
      older_serial(folder_path / "serial.log.1") {}

std::optional<fs::path> ResolveStateFolder() {
    if (auto chosen = platform::PathFromEnvironment("AVR309_EMULATOR_DIR")) return chosen;
    if (auto base = platform::UserStateBase()) return *base / "avr309-emulator";
    return std::nullopt;
}

RecordLimits RecordLimits::FromEnvironment() {
    RecordLimits limits;
    if (const auto text = platform::PathFromEnvironment("AVR309_EMULATOR_RECORD_LIMIT")) {
        // Text that is not a plain number, or zero, leaves both default limits in place.
        if (const auto limit = ParseDecimal<std::uint64_t>(text->string()); limit && *limit > 0) {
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
    // Only text up to a newline is taken, so a last line still being written is left out. "1500
    // 65\n20 300\n7 1" gives the single record {1500, 65}: 300 does not fit a byte and "7 1" has
    // no newline.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const auto nanoseconds = ParseDecimal<std::uint64_t>(line.substr(0, space));
        const auto byte = ParseByte(line.substr(space + 1));
        if (nanoseconds && byte) records.push_back({*nanoseconds, *byte});
    }
    return records;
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

TrackedFile::TrackedFile(fs::path path, OpenMode mode) : path_(std::move(path)), mode_(mode) {}

std::optional<FileStatus> TrackedFile::Follow(const std::optional<FileStatus>& named) {
    // While the old file is held open its identity cannot pass to a new file, so equal identities
    // mean the same file. The caller's status is returned as it is, with no second query.
    if (named && file_.IsOpen() && named->identity == identity_) return named;
    file_ = File::Open(path_, mode_);
    if (!file_.IsOpen()) return std::nullopt;
    // Asked of the open handle, not of the path, so that identity_ describes the file actually
    // held even if the name has changed hands since.
    const std::optional<FileStatus> held = file_.Status();
    if (!held) {
        file_.Close();
        return std::nullopt;
    }
    identity_ = held->identity;
    return held;
}

// current_ is built from the member path_, because the parameter has been moved from by then; this
// needs path_ to be declared before current_.
RotatingRecord::RotatingRecord(fs::path path, fs::path older_path, std::uint64_t limit)
    : path_(std::move(path)), older_path_(std::move(older_path)), limit_(limit), current_(path_, OpenMode::kAppend) {}

bool RotatingRecord::Append(std::string_view line) {
    // Another process may have rotated or cleared the record since.
    const std::optional<FileStatus> held = current_.Follow(platform::StatusOfPath(path_));
    if (!held || !current_.file().Append(line)) return false;
    // The line that reaches the limit is written first and moves along with the file: with a limit
    // of 100, a 10-byte line after 90 bytes gives 100 and rotates. The path then names nothing
    // until the next Append, where Follow creates the file again. False from the rename means that
    // the rotation failed, not the write.
    if (held->size + line.size() < limit_) return true;
    current_.Close();
    return platform::RenameOver(path_, older_path_);
}

bool RotatingRecord::CreateIfMissing() {
    return platform::StatusOfPath(path_) || File::Open(path_, OpenMode::kAppend).IsOpen();
}

bool RotatingRecord::Clear() {
    // Replaced by a new empty file rather than emptied, so that a reader
    // following it (watch) notices even when new lines come before it looks.
    return platform::RemoveFile(older_path_) && platform::RemoveFile(path_) && CreateIfMissing();
}

// Opens nothing yet; the tracked files are opened by their first Follow. paths_ must stay declared
// ahead of the members built from it.
StateFolder::StateFolder(const fs::path& folder, RecordLimits limits)
    : paths_(folder),
      settings_file_(paths_.settings, OpenMode::kReadWrite),
      eeprom_file_(paths_.eeprom, OpenMode::kReadWrite),
      calls_(paths_.calls, paths_.older_calls, limits.calls),
      serial_(paths_.serial, paths_.older_serial, limits.serial) {}

std::optional<StateFolder> StateFolder::Open(const fs::path& folder_path, RecordLimits limits, std::string& error) {
    std::error_code failure;
    fs::create_directories(folder_path, failure);
    if (failure || !fs::is_directory(folder_path, failure)) {
        error = "cannot use state folder " + folder_path.string() + ": " +
                (failure ? failure.message() : std::string("not a folder"));
        return std::nullopt;
    }
    StateFolder folder(folder_path, limits);
    folder.lock_ = File::Open(folder.paths_.lock, OpenMode::kReadWrite);
    if (!folder.lock_.IsOpen()) {
        error = "cannot open " + folder.paths_.lock.string();
        return std::nullopt;
    }
    {
        // Held while files are created, so that of two processes starting together the second
        // finds the first one's files. The block releases it before folder is returned, because
        // Lock keeps a reference to this very object.
        Lock lock(folder);
        if (!lock.held() || !folder.CreateMissingFiles()) {
            error = "cannot create the files of state folder " + folder_path.string();
            return std::nullopt;
        }
    }
    return folder;
}

// Also called by ReadSettings and CheckEeprom when their file has vanished during use, so it
// restores whichever files are missing, not just theirs.
bool StateFolder::CreateMissingFiles() {
    if (!platform::StatusOfPath(paths_.settings) && !ReplaceFileAtomically(paths_.settings, FormatSettings({}))) {
        return false;
    }
    if (!platform::StatusOfPath(paths_.eeprom) && !ReplaceFileAtomically(paths_.eeprom, ErasedImage())) {
        return false;
    }
    // A reader following a record always has a file to hold from the start.
    return calls_.CreateIfMissing() && serial_.CreateIfMissing();
}

// Waits for the lock. Taking it can still fail, so the caller has to test held(); the folder must
// neither move nor be destroyed while the Lock lives.
StateFolder::Lock::Lock(StateFolder& folder) : folder_(folder), held_(folder.lock_.LockExclusive()) {}

StateFolder::Lock::~Lock() {
    if (held_) folder_.lock_.Unlock();
}

std::optional<Settings> StateFolder::ReadSettings() {
    std::optional<FileStatus> named = platform::StatusOfPath(paths_.settings);
    if (!named && CreateMissingFiles()) named = platform::StatusOfPath(paths_.settings);
    if (!named || !settings_file_.Follow(named)) return std::nullopt;
    // One byte more than allowed, so that a count of 513 reveals a file that is too long.
    std::array<std::uint8_t, kLongestSettingsText + 1> buffer;
    const std::optional<std::size_t> count = settings_file_.file().ReadAt(0, buffer);
    if (!count || *count > kLongestSettingsText) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), *count);
    // The bytes are read on each call but parsed only when they changed. Text that failed to parse
    // leaves last_settings_ empty and is parsed again next time.
    if (text != last_settings_text_ || !last_settings_) {
        last_settings_text_.assign(text);
        last_settings_ = ParseSettings(text);
    }
    return last_settings_;
}

bool StateFolder::WriteSettings(const Settings& settings) {
    const std::string text = FormatSettings(settings);
    if (!settings_file_.Follow(platform::StatusOfPath(paths_.settings))) return false;
    File& file = settings_file_.file();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Truncate cuts the tail of a longer old text. Going from "port-output 255" to "port-output 0"
    // would otherwise leave "5" as a line of its own, which ParseSettings refuses.
    return file.WriteAt(0, std::span<const std::uint8_t>(bytes, text.size())) && file.Truncate(text.size());
}

EepromHealth StateFolder::CheckEeprom() {
    std::optional<FileStatus> named = platform::StatusOfPath(paths_.eeprom);
    if (!named && CreateMissingFiles()) named = platform::StatusOfPath(paths_.eeprom);
    if (!named) return {EepromCondition::kUnreadable, 0};
    // Type is tested before size, as a folder's size says nothing here, and both before Follow, so
    // a file of the wrong kind or length is reported without being opened or altered.
    if (!named->regular) return {EepromCondition::kNotAFile, 0};
    if (named->size != kEepromSize) return {EepromCondition::kWrongSize, named->size};
    if (!eeprom_file_.Follow(named)) return {EepromCondition::kUnreadable, named->size};
    return {EepromCondition::kHealthy, named->size};
}

bool StateFolder::ReadEepromByte(std::uint16_t address, std::uint8_t& value) {
    std::uint8_t byte = 0;
    // A failed read (nullopt) and a read past the end (0 bytes, as at address 512) both differ
    // from 1, and value is then left untouched.
    if (eeprom_file_.file().ReadAt(address, std::span(&byte, 1)) != 1) return false;
    value = byte;
    return true;
}

// address must be below kEepromSize: a write at 512 would lengthen the file to 513 bytes, and
// CheckEeprom would then report the wrong size.
bool StateFolder::WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    File& file = eeprom_file_.file();
    return file.WriteAt(address, std::span(&value, 1)) && file.SyncData();
}

std::optional<EepromImage> StateFolder::ReadEeprom() {
    EepromImage image;
    if (eeprom_file_.file().ReadAt(0, image) != image.size()) return std::nullopt;
    return image;
}

bool StateFolder::ReplaceSettings(const Settings& settings) {
    // The file held is let go first: Windows, where it cannot rename with
    // POSIX semantics, refuses to replace a file that is still open.
    settings_file_.Close();
    return ReplaceFileAtomically(paths_.settings, FormatSettings(settings));
}

bool StateFolder::EraseEeprom() {
    eeprom_file_.Close();  // as in ReplaceSettings
    // Whatever stands in the file's place goes, so that reset always repairs.
    if (const auto named = platform::StatusOfPath(paths_.eeprom); named && !named->regular) {
        std::error_code error;
        fs::remove_all(paths_.eeprom, error);
    }
    return ReplaceFileAtomically(paths_.eeprom, ErasedImage());
}

bool StateFolder::ClearRecords() {
    // Both are cleared before the results are joined, so a failure in one record does not leave
    // the other untouched.
    const bool calls_cleared = calls_.Clear();
    const bool serial_cleared = serial_.Clear();
    return calls_cleared && serial_cleared;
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

}  // namespace avr309emu
