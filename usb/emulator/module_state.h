#pragma once

// The emulated module's state, kept in files of one folder so that the host
// library (loaded by the panel) and the bench tool see the same module:
//
//   lock          taken around every read-modify-write of the other files
//   settings      link, fault injection and data port registers, as text
//   eeprom.bin    the 512 EEPROM bytes
//   calls.log     one line per library call; calls.log.1 is the older part
//   serial.log    "<ns> <byte>" per serial byte sent; serial.log.1 is older

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usb/emulator/platform.h"

namespace avr309emu {

inline constexpr std::uint16_t kEepromSize = 512;
inline constexpr std::uint8_t kErasedByte = 0xFF;
inline constexpr std::uint32_t kLongestDelayMs = 60'000;

// Results of the library's entries.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultNotPresent = 1;
inline constexpr std::int32_t kResultReadFailed = 2;
inline constexpr std::int32_t kResultBadArgument = 3;

using EepromImage = std::array<std::uint8_t, kEepromSize>;

struct Settings {
    bool plugged = true;
    std::uint32_t delay_ms = 0;
    bool fail_reads = false;
    std::uint8_t port_direction = 0;  // bit set: that pin is an output
    std::uint8_t port_output = 0;
    friend bool operator==(const Settings&, const Settings&) = default;
};

std::string FormatSettings(const Settings& settings);
// Strict: every key exactly once, nothing else; nullopt otherwise.
std::optional<Settings> ParseSettings(std::string_view text);

struct StateFolderPaths {
    explicit StateFolderPaths(const std::filesystem::path& folder);
    std::filesystem::path folder;
    std::filesystem::path lock;
    std::filesystem::path settings;
    std::filesystem::path eeprom;
    std::filesystem::path calls;
    std::filesystem::path older_calls;
    std::filesystem::path serial;
    std::filesystem::path older_serial;
};

// AVR309_EMULATOR_DIR when set, else <per-user state folder>/avr309-emulator.
std::optional<std::filesystem::path> ResolveStateFolder();

// Size at which each record moves to its ".1" file, replacing the older one.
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

enum class EepromCondition { kHealthy, kWrongSize, kNotAFile, kUnreadable };

struct EepromHealth {
    EepromCondition condition = EepromCondition::kUnreadable;
    std::uint64_t size = 0;
};

// Why the module would not answer, in words; empty when it is healthy.
std::string DescribeEepromProblem(const EepromHealth& health);

// A file held open across calls and opened again when its path has come to
// name another file (replaced by a rename, or removed and created anew).
class TrackedFile {
public:
    TrackedFile(std::filesystem::path path, platform::OpenMode mode);
    // Holds the file that the path names now, as `named` (the path's status,
    // nullopt when missing) says; opens it, creating it when the mode does,
    // if that is not the file held. Returns the held file's status.
    std::optional<platform::FileStatus> Follow(const std::optional<platform::FileStatus>& named);
    platform::File& file() { return file_; }
    void Close() { file_.Close(); }

private:
    std::filesystem::path path_;
    platform::OpenMode mode_;
    platform::File file_;
    platform::FileIdentity identity_;
};

// An append-only record bounded by moving it to its ".1" file when it
// passes its limit.
class RotatingRecord {
public:
    RotatingRecord(std::filesystem::path path, std::filesystem::path older_path, std::uint64_t limit);
    bool Append(std::string_view line);
    bool CreateIfMissing();
    bool Clear();

private:
    std::filesystem::path path_;
    std::filesystem::path older_path_;
    std::uint64_t limit_;
    TrackedFile current_;
};

// The files of one state folder, opened once and held.
class StateFolder {
public:
    // Creates the folder (with parents) and whichever of its files are
    // missing; an existing file is never changed here.
    static std::optional<StateFolder> Open(const std::filesystem::path& folder, RecordLimits limits,
                                           std::string& error);

    const StateFolderPaths& paths() const { return paths_; }

    // Exclusive across processes; everything below expects it held.
    class Lock {
    public:
        explicit Lock(StateFolder& folder);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool held() const { return held_; }

    private:
        StateFolder& folder_;
        bool held_;
    };

    // Re-reads the file only when its bytes differ from the last reading.
    std::optional<Settings> ReadSettings();
    // In place and not synced: the library's own changes (port registers)
    // need not outlive a crash.
    bool WriteSettings(const Settings& settings);
    // Atomically and durably; also repairs an unreadable file.
    bool ReplaceSettings(const Settings& settings);

    // Follows the file to whatever the path names now; creates an erased one
    // when it is missing. The three calls below need it to have said healthy.
    EepromHealth CheckEeprom();
    bool ReadEepromByte(std::uint16_t address, std::uint8_t& value);
    // On the disk when it returns.
    bool WriteEepromByte(std::uint16_t address, std::uint8_t value);
    std::optional<EepromImage> ReadEeprom();
    // Puts an erased image in place of whatever the file holds, atomically.
    bool EraseEeprom();

    bool AppendCall(std::string_view line) { return calls_.Append(line); }
    bool AppendSerial(std::string_view line) { return serial_.Append(line); }
    bool ClearRecords();

private:
    StateFolder(const std::filesystem::path& folder, RecordLimits limits);
    bool CreateMissingFiles();

    StateFolderPaths paths_;
    platform::File lock_;
    TrackedFile settings_file_;
    TrackedFile eeprom_file_;
    RotatingRecord calls_;
    RotatingRecord serial_;
    std::string last_settings_text_;
    std::optional<Settings> last_settings_;
};

// The whole content, or nullopt when it cannot be read; a missing file
// reads as empty.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace avr309emu
