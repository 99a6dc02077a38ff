#pragma once

// Everything that differs between POSIX and Windows: files with positioned
// reads and writes, whole-file locks, durable writes, file identity, the
// monotonic clock, sleeping, the process id and the per-user state folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace avr309emu::platform {

// Tells whether a path still names the file that was opened, so a file
// replaced by a rename is noticed and opened again.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
    FileIdentity identity;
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
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Check IsOpen() on the result.
    static File Open(const std::filesystem::path& path, OpenMode mode);

    bool IsOpen() const;
    void Close();
    std::optional<FileStatus> Status() const;

    // Returns the count of bytes read, short at the end of the file.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool Append(std::string_view text);
    bool Truncate(std::uint64_t size);
    // Returns once the data written so far is on the disk.
    bool SyncData();

    // Exclusive lock of the whole file, shared with other processes; blocks.
    bool LockExclusive();
    void Unlock();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// nullopt when the path cannot be examined (usually: it does not exist).
std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path);

// Makes a rename inside the folder durable.
void SyncFolder(const std::filesystem::path& folder);

// Gives the file at `from` the name `to`, replacing what `to` named, as
// rename(2) does: also while other processes hold the replaced file open,
// which keep the file they had. False when it could not be done.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Takes the name away at once, as unlink(2) does, even while the file is
// held open elsewhere, so a new file of that name can follow straight
// away. A missing file counts as removed.
bool RemoveFile(const std::filesystem::path& path);

// CLOCK_MONOTONIC on POSIX, the performance counter on Windows.
std::uint64_t MonotonicNanoseconds();

void SleepForMilliseconds(std::uint32_t milliseconds);

std::uint64_t CurrentProcessId();

// The value of an environment variable that holds a path; nullopt when unset
// or empty.
std::optional<std::filesystem::path> PathFromEnvironment(const char* name);

// Where per-user state lives: $XDG_STATE_HOME, else ~/.local/state;
// %LOCALAPPDATA% on Windows.
std::optional<std::filesystem::path> UserStateBase();

}  // namespace avr309emu::platform
