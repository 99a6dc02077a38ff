#pragma once

// The emulated module's state, kept in files of one folder so that the host
// library (loaded by the panel) and the bench tool see the same module:
//
//   lock          taken around every use of the other files
//   settings      link, fault injection and data port registers, as text
//   eeprom.bin    the 512 EEPROM bytes
//   calls.log     one line per library call; calls.log.1 is the older part
//   serial.log    "<ns> <byte>" per serial byte sent; serial.log.1 is older
//
// The lock, the settings, eeprom.bin and the records are kept open between
// uses (KeptFile). Under the lock, the folder's watch tells which entries
// changed since the last use, and only their names are looked at again (all
// of them where no watch can be had), so that a change made by another
// process is seen by the next use. The settings' reading is kept with the
// text it was read from. No open follows a link or blocks: anything other
// than a regular file in a file's place is refused, and named in the failure.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/folder_watch.h"
#include "os/safe_file.h"
#include "usb/emulator/kept_file.h"
#include "usb/emulator/records.h"
#include "usb/emulator/settings.h"
#include "usb/emulator/state_folder_location.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::emulator {

inline constexpr std::uint16_t kEepromSize = protocol::kEepromSize;
inline constexpr std::uint8_t kErasedByte = 0xFF;

using EepromImage = std::array<std::uint8_t, kEepromSize>;

struct StateFolderPaths {
    explicit StateFolderPaths(const std::filesystem::path& folder);
    std::filesystem::path folder;
    std::filesystem::path lock;
    std::filesystem::path settings;
    std::filesystem::path eeprom;
    std::filesystem::path calls;
    std::filesystem::path olderCalls;
    std::filesystem::path serial;
    std::filesystem::path olderSerial;
};

enum class EepromCondition { kHealthy, kWrongSize, kNotAFile, kDenied, kUnreadable };

struct EepromHealth {
    EepromCondition condition = EepromCondition::kUnreadable;
    std::uint64_t size = 0;
    std::string reason;  // the system's, or what stands there; kNotAFile, kDenied, kUnreadable
};

// Why the module would not answer, in words; empty when it is healthy.
std::string DescribeEepromProblem(const EepromHealth& health);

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
        // Why it is not held.
        const std::string& failure() const { return failure_; }

    private:
        StateFolder& folder_;
        std::string failure_;
        bool held_;
    };

    // Why the last call below that failed did (path and reason).
    const std::string& Failure() const { return failure_; }

    // Creates the file anew when it is missing; no settings, with the
    // problem, when it is damaged or cannot be read.
    SettingsReading ReadSettings();
    // In place and not synced: the library's own changes (port registers)
    // need not outlive a crash.
    bool WriteSettings(const Settings& settings);
    // Atomically and durably; also repairs an unreadable file.
    bool ReplaceSettings(const Settings& settings);

    // Creates an erased file when it is missing. The calls below need it to
    // have said healthy.
    EepromHealth CheckEeprom();
    bool ReadEepromByte(std::uint16_t address, std::uint8_t& value);
    // On the disk when it returns.
    bool WriteEepromByte(std::uint16_t address, std::uint8_t value);
    std::optional<EepromImage> ReadEeprom();
    // Puts an erased image in place of whatever the file holds, atomically.
    bool EraseEeprom();

    bool AppendCall(std::string_view line) { return calls_.Append(line, failure_); }
    bool AppendSerial(std::string_view line) { return serial_.Append(line, failure_); }
    // Each record replaced by a new empty file.
    bool ClearRecords();

private:
    StateFolder(const std::filesystem::path& folder, RecordLimits limits);
    bool TakeLock(std::string& failure);
    void LetGoOfLock();
    void ForgetKeptFiles();
    // What the watch tells of other processes' changes, taken under the lock.
    void NoteChanges();
    void Distrust(const os::FolderWatch::Change& change);
    void DistrustAll();
    bool CreateMissingFiles();
    bool Fail(std::string failure);

    StateFolderPaths paths_;
    KeptFile lock_;
    KeptFile settings_;
    KeptFile eeprom_;
    os::FolderWatch watch_;
    bool watchUnavailable_ = false;
    std::vector<os::FolderWatch::Change> changes_;
    // The last settings text read and what it said.
    std::string settingsText_;
    std::optional<SettingsReading> settingsReading_;
    RotatingRecord calls_;
    RotatingRecord serial_;
    std::string failure_;
};

// Takes away whatever stands in the place of a state file other than
// eeprom.bin and is not a regular file (a link itself, never what it points
// to; a directory only when empty), and every leftover temporary file
// (eeprom.bin's too), so that they are made anew. Returns what it took away, or sets `failure`.
std::optional<std::vector<std::string>> ClearMisplacedEntries(const StateFolderPaths& paths, std::string& failure);

}  // namespace kestrane::usb::emulator
