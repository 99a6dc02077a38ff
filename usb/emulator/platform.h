#pragma once

// What differs between POSIX (posix_platform.cpp) and Windows
// (win32_platform.cpp): files with positioned reads and writes, whole-file
// locks, durable writes, renames, the monotonic clock, sleeping and the
// per-user state folder. Every file is opened for one call and closed again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace kestrane::usb::emulator::platform {

struct PathStatus {
    std::uint64_t size = 0;
    bool regular = false;
};

enum class OpenMode {
    kRead,       // existing file, read only
    kReadWrite,  // created when missing
    kAppend,     // created when missing; every write goes to the end
};

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            native_ = std::exchange(other.native_, kClosed);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Check IsOpen() on the result.
    static File Open(const std::filesystem::path& path, OpenMode mode);

    bool IsOpen() const;
    void Close();
    std::optional<std::uint64_t> Size() const;

    // Returns the count of bytes read, short at the end of the file.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // In one write, so lines of different processes never interleave.
    bool Append(std::string_view text);
    bool Truncate(std::uint64_t size);
    // Returns once the data written so far is on the disk.
    bool SyncData();

    // Exclusive lock of the whole file, shared with other processes; blocks.
    // Closing the file lets it go.
    bool LockExclusive();

private:
    // A POSIX descriptor, or a Windows HANDLE; kClosed when not open.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t native_ = kClosed;
};

// nullopt when the path cannot be examined (usually: it does not exist).
std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path);

// Makes a rename inside the folder durable.
void SyncFolder(const std::filesystem::path& folder);

// Gives the file at `from` the name `to`, replacing what `to` named.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// A missing file counts as removed.
bool RemoveFile(const std::filesystem::path& path);

// CLOCK_MONOTONIC on POSIX, the performance counter on Windows.
std::uint64_t MonotonicNanoseconds();

void SleepForMilliseconds(std::uint32_t milliseconds);

// The value of an environment variable that holds a path; nullopt when unset
// or empty.
std::optional<std::filesystem::path> PathFromEnvironment(const char* name);

// Where per-user state lives: $XDG_STATE_HOME, else ~/.local/state;
// %LOCALAPPDATA% on Windows.
std::optional<std::filesystem::path> UserStateBase();

}  // namespace kestrane::usb::emulator::platform
