#pragma once

// What differs between POSIX (posix_platform.cpp) and Windows
// (win32_platform.cpp): files with positioned reads and writes, whole-file
// locks, durable writes, renames, the monotonic clock and sleeping. Every file is opened for one call and closed again.
// No open follows a symbolic link (a reparse point on Windows) or blocks, and
// only a regular file is ever opened: anything else is refused with the
// reason, so a link planted in the state folder never reaches its target.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kestrane::usb::emulator::platform {

struct PathStatus {
    std::uint64_t size = 0;
    bool regular = false;
    // What stands there when it is not a regular file: "a symbolic link",
    // "a directory", "a FIFO", ...
    std::string kind;
};

enum class OpenMode {
    kRead,       // existing file, read only
    kUpdate,     // existing file, read and write
    kReadWrite,  // created when missing
    kAppend,     // created when missing; every write goes to the end
    kCreateNew,  // read and write; refused when anything has the name already
};

// Why an open failed, for the advice that goes with it.
enum class OpenProblem {
    kNone,
    kOther,       // the system's reason: missing, no room, ...
    kDenied,      // the file's permissions (chmod gives them back)
    kNotRegular,  // a link, a directory, a FIFO or a device in the file's place
};

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept
        : native_(std::exchange(other.native_, kClosed)),
          sizeWhenOpened_(other.sizeWhenOpened_),
          problem_(std::exchange(other.problem_, OpenProblem::kNone)),
          failure_(std::move(other.failure_)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            native_ = std::exchange(other.native_, kClosed);
            sizeWhenOpened_ = other.sizeWhenOpened_;
            problem_ = std::exchange(other.problem_, OpenProblem::kNone);
            failure_ = std::move(other.failure_);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Check IsOpen() on the result, and Failure() when it is not open.
    static File Open(const std::filesystem::path& path, OpenMode mode);

    bool IsOpen() const;
    // Why the open failed: the system's reason, or what stands at the path
    // in place of a regular file ("is a symbolic link, not followed").
    const std::string& Failure() const { return failure_; }
    OpenProblem Problem() const { return problem_; }
    void Close();
    // The size the open found.
    std::uint64_t SizeWhenOpened() const { return sizeWhenOpened_; }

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
    std::uint64_t sizeWhenOpened_ = 0;
    OpenProblem problem_ = OpenProblem::kNone;
    std::string failure_;
};

// The system's reason for the last failed call of this thread, in words
// (strerror, or the text of GetLastError()).
std::string LastFailure();

// What the path itself names, a link not followed; nullopt when the path
// cannot be examined (usually: it does not exist).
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

}  // namespace kestrane::usb::emulator::platform
