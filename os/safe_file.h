// Files as every durable part of the system uses them (safe_file_posix.cpp,
// safe_file_win32.cpp). Only a regular file with one name is ever opened: a
// symbolic link (a reparse point on Windows) is never followed, a second
// name (a hard link) is never written through, a FIFO or a device is never
// waited on; each is refused with what stands there. Every call that opens,
// writes, cuts, syncs, renames or removes passes the seam in file_faults.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kestrane::os {

// What stands at a path.
enum class PathKind { kRegular, kSymbolicLink, kHardLink, kDirectory, kFifo, kDevice, kSocket, kOther };

// "a symbolic link", "a FIFO", ...
std::string KindName(PathKind kind);

struct PathStatus {
    std::uint64_t size = 0;
    bool regular = false;  // a regular file with no other name
    PathKind kind = PathKind::kOther;
    // Which file it is, as File::Identity gives it, and its permissions as
    // File::PermissionsWhenOpened gives them; set for a regular file.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint32_t permissions = 0;
};

// Which file a name stands for, and its length.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class OpenMode {
    kRead,            // existing file, read only
    kUpdate,          // existing file, read and write
    kReadWrite,       // created when missing, read and write
    kAppend,          // created when missing; every write goes to the end
    kAppendExisting,  // existing file; every write goes to the end
    kCreateNew,       // read and write; refused when anything has the name already
};

// Permissions of a file the open creates (POSIX mode bits; Windows gives the
// folder's).
inline constexpr std::uint32_t kPrivateFile = 0600;
inline constexpr std::uint32_t kGroupFile = 0660;
inline constexpr std::uint32_t kReadableFile = 0644;

// A folder as a new file in it sees it: its POSIX mode bits, and whether the
// file is in the folder's group (as a setgid folder makes every file in it).
struct FolderGrant {
    std::uint32_t mode = 0;
    bool fileInFolderGroup = false;
};

// The permissions of a file just made in the folder: those the open gave it
// (the requested ones less the umask), and where a group shares the folder
// (it is group-writable and the file is in its group) also the group read
// and write the request asks for and the folder grants, which a umask such as
// 022 takes away. Never more than requested, never more than the folder
// grants its group. Every open that creates a file on POSIX applies it.
std::uint32_t ModeForNewFile(std::uint32_t given, std::uint32_t requested, FolderGrant folder);

// Why an open failed, for the advice that goes with it.
enum class OpenProblem {
    kNone,
    kOther,       // the system's reason: no room, read-only, ...
    kMissing,     // nothing has the name (or a folder on the way is missing)
    kDenied,      // the file's permissions (chmod gives them back)
    kNotRegular,  // a link, a second name, a directory, a FIFO or a device
};

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Check IsOpen() on the result, and Failure() when it is not open.
    static File Open(const std::filesystem::path& path, OpenMode mode, std::uint32_t permissions = kReadableFile);

    bool IsOpen() const;
    // Why the open failed: the system's reason, or what stands at the path
    // ("is a symbolic link, not followed").
    const std::string& Failure() const { return failure_; }
    OpenProblem Problem() const { return problem_; }
    // What stands at the path when the open was refused as kNotRegular.
    PathKind RefusedKind() const { return refusedKind_; }
    void Close();
    // The size and the permissions (POSIX mode bits) the open found.
    std::uint64_t SizeWhenOpened() const { return sizeWhenOpened_; }
    std::uint32_t PermissionsWhenOpened() const { return permissionsWhenOpened_; }
    // The file as it is now; nullopt when it cannot be examined.
    std::optional<FileIdentity> Identity() const;

    // Each returns false and leaves LastFailure() saying why.
    // The count of bytes read, short at the end of the file.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // All of the bytes, at the offset.
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // All of the text at the end, in one write where the system takes it, so
    // that lines of different processes never interleave.
    bool Append(std::string_view text);
    bool Truncate(std::uint64_t size);
    // Returns once the data written so far is on the disk.
    bool SyncData();
    // The data and the file's metadata.
    bool Sync();
    // Exclusive lock of the whole file, shared with other processes; blocks.
    // Closing the file lets it go.
    bool LockExclusive();
    // The same lock, never waited for: kHeldElsewhere while another open of
    // the file holds it; kFailed leaves LastFailure() saying why.
    enum class LockAttempt { kTaken, kHeldElsewhere, kFailed };
    LockAttempt TryLockExclusive();
    // Lets go of the lock, the file staying open.
    bool Unlock();

private:
    // A POSIX descriptor, or a Windows HANDLE; kClosed when not open.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t native_ = kClosed;
    std::filesystem::path path_;  // for the seam
    std::uint64_t sizeWhenOpened_ = 0;
    std::uint32_t permissionsWhenOpened_ = 0;
    OpenProblem problem_ = OpenProblem::kNone;
    PathKind refusedKind_ = PathKind::kRegular;
    std::string failure_;
};

// The system's reason for the last failed call of this thread, in words
// (strerror, or the text of GetLastError()).
std::string LastFailure();

// What the path itself names, a link not followed; nullopt when the path
// cannot be examined (usually: it does not exist).
std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path);

// Makes a new name or a rename inside the folder durable. A file system that
// cannot sync a folder counts as done.
bool SyncFolder(const std::filesystem::path& folder);

// Gives the file at `from` the name `to`, replacing what `to` named (a link
// itself, never what it points to).
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether another process may replace or remove a file under its name
// while this one holds it open (POSIX); on Windows a file held open cannot
// be renamed over.
bool HeldFilesCanBeReplaced();

// A missing file counts as removed.
bool RemoveFile(const std::filesystem::path& path);

// Makes the folder and its missing parents, each private to the user and
// durable in its parent. On failure: where it stopped, and why.
struct FolderFailure {
    std::filesystem::path at;
    bool notAFolder = false;  // something else stands there
    std::string reason;       // the system's, when it is not that
};
std::optional<FolderFailure> MakeFolders(const std::filesystem::path& folder);

// Replaces the file's content whole or not at all: written to <path>.new,
// made exclusively (a regular one left by an interrupted run is taken away
// first, anything else standing there is refused), synced, renamed over the
// file, the folder synced. A reader sees the old file or the new one.
enum class ReplaceStep { kDone, kCreate, kWrite, kRename, kSyncFolder };
struct Replacement {
    ReplaceStep failedAt = ReplaceStep::kDone;
    std::filesystem::path temporary;
    // kCreate: why the temporary file could not be made (Problem, Failure).
    File refused;
    // Otherwise: the system's reason.
    std::string reason;
    bool Done() const { return failedAt == ReplaceStep::kDone; }
};
Replacement ReplaceAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> content,
                              std::uint32_t permissions = kReadableFile);

// <path>.new, the temporary file ReplaceAtomically writes.
std::filesystem::path TemporaryOf(const std::filesystem::path& path);

inline std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kestrane::os
