// Files on POSIX: O_NOFOLLOW and O_NONBLOCK on every open, fstat of what was
// opened, pread/pwrite, O_APPEND, flock, fdatasync/fsync, fsync of a folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/file_faults.h"
#include "os/safe_file.h"

namespace kestrane::os {
namespace {

int Descriptor(std::intptr_t native) { return static_cast<int>(native); }

// True, with errno set, when the seam makes the call fail.
bool Faulted(FileCall call, const std::filesystem::path& path) {
    const int error = FaultBefore(call, path);
    if (error == 0) return false;
    errno = error;
    return true;
}

// A second name elsewhere (a hard link planted beside the file) would let a
// write here change a file outside.
bool SharedByAnotherName(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink > 1; }

PathKind KindOf(const struct stat& info) {
    const mode_t mode = info.st_mode;
    if (S_ISLNK(mode)) return PathKind::kSymbolicLink;
    if (SharedByAnotherName(info)) return PathKind::kHardLink;
    if (S_ISREG(mode)) return PathKind::kRegular;
    if (S_ISDIR(mode)) return PathKind::kDirectory;
    if (S_ISFIFO(mode)) return PathKind::kFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
    if (S_ISSOCK(mode)) return PathKind::kSocket;
    return PathKind::kOther;
}

std::string NotARegularFile(PathKind kind) {
    if (kind == PathKind::kSymbolicLink) return "is a symbolic link, not followed";
    if (kind == PathKind::kHardLink) return "has another name (a hard link), not used";
    return "is " + KindName(kind) + ", not a regular file";
}

int FlagsOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::kRead: return O_RDONLY;
        case OpenMode::kUpdate: return O_RDWR;
        case OpenMode::kReadWrite: return O_RDWR | O_CREAT;
        case OpenMode::kAppend: return O_WRONLY | O_CREAT | O_APPEND;
        case OpenMode::kAppendExisting: return O_WRONLY | O_APPEND;
        case OpenMode::kCreateNew: return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

OpenProblem ProblemOf(int error) {
    if (error == ENOENT) return OpenProblem::kMissing;
    if (error == EACCES || error == EPERM) return OpenProblem::kDenied;
    return OpenProblem::kOther;
}

// Opens as the flags say and tells whether the open made the file: one that
// may create is tried first on an existing file, then made exclusively, so
// that only a file this open made gets the shared folder's permissions.
// Non-blocking so that a FIFO or a device in a file's place cannot hold the
// open; it is refused just after, by its kind.
int OpenNoting(const std::filesystem::path& path, int flags, std::uint32_t permissions, bool& created) {
    constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const auto mode = static_cast<mode_t>(permissions);
    if ((flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) {
        const int descriptor = ::open(path.c_str(), flags | kAlways, mode);
        created = descriptor >= 0 && (flags & O_EXCL) != 0;
        return descriptor;
    }
    // Another process may make or remove the file between the two opens.
    for (int round = 0;; ++round) {
        const int existing = ::open(path.c_str(), (flags & ~O_CREAT) | kAlways);
        if (existing >= 0 || errno != ENOENT) return existing;
        const int made = ::open(path.c_str(), flags | O_EXCL | kAlways, mode);
        if (made >= 0 || errno != EEXIST || round == 3) {
            created = made >= 0;
            return made;
        }
    }
}

// ModeForNewFile for a file just made; false, with errno, when the folder
// cannot be examined or the mode cannot be set.
bool GrantSharedFolder(int descriptor, const std::filesystem::path& path, const struct stat& made,
                       std::uint32_t requested) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat shared {};
    if (::stat(folder.c_str(), &shared) != 0) return false;
    const auto given = static_cast<std::uint32_t>(made.st_mode & 07777);
    const std::uint32_t wanted =
        ModeForNewFile(given, requested,
                       FolderGrant{static_cast<std::uint32_t>(shared.st_mode & 07777), made.st_gid == shared.st_gid});
    return wanted == given || ::fchmod(descriptor, static_cast<mode_t>(wanted)) == 0;
}

}  // namespace

std::string LastFailure() { return std::strerror(errno); }

File File::Open(const std::filesystem::path& path, OpenMode mode, std::uint32_t permissions) {
    File file;
    const int flags = FlagsOf(mode);
    const FileCall call = (flags & (O_WRONLY | O_RDWR)) != 0 ? FileCall::kOpenToWrite : FileCall::kOpenToRead;
    if (Faulted(call, path)) {
        file.problem_ = ProblemOf(errno);
        file.failure_ = std::strerror(errno);
        return file;
    }
    bool created = false;
    const int descriptor = OpenNoting(path, flags, permissions, created);
    if (descriptor < 0) {
        const int failure = errno;
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && KindOf(named) != PathKind::kRegular) {
            file.problem_ = OpenProblem::kNotRegular;
            file.refusedKind_ = KindOf(named);
            file.failure_ = NotARegularFile(file.refusedKind_);
        } else {
            file.problem_ = ProblemOf(failure);
            file.failure_ = std::strerror(failure);
        }
        errno = failure;
        return file;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || KindOf(opened) != PathKind::kRegular) {
        file.problem_ = OpenProblem::kNotRegular;
        file.refusedKind_ = KindOf(opened);
        file.failure_ = NotARegularFile(file.refusedKind_);
        ::close(descriptor);
        return file;
    }
    if (created && (!GrantSharedFolder(descriptor, path, opened, permissions) || ::fstat(descriptor, &opened) != 0)) {
        const int failure = errno;
        file.problem_ = ProblemOf(failure);
        file.failure_ = std::strerror(failure);
        ::close(descriptor);
        ::unlink(path.c_str());  // made by this open, and not as it was asked for
        return file;
    }
    file.native_ = descriptor;
    file.path_ = path;
    file.sizeWhenOpened_ = static_cast<std::uint64_t>(opened.st_size);
    file.permissionsWhenOpened_ = static_cast<std::uint32_t>(opened.st_mode & 07777);
    return file;
}

bool File::IsOpen() const { return native_ != kClosed; }

void File::Close() {
    if (IsOpen()) ::close(Descriptor(std::exchange(native_, kClosed)));
}

std::optional<FileIdentity> File::Identity() const {
    struct stat status {};
    if (::fstat(Descriptor(native_), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size)};
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t count =
            ::pread(Descriptor(native_), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (Faulted(FileCall::kWrite, path_)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::pwrite(Descriptor(native_), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) errno = EIO;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool File::Append(std::string_view text) {
    if (Faulted(FileCall::kWrite, path_)) return false;
    while (!text.empty()) {
        const ssize_t count = ::write(Descriptor(native_), text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) errno = EIO;
        if (count <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool File::Truncate(std::uint64_t size) {
    if (Faulted(FileCall::kTruncate, path_)) return false;
    return ::ftruncate(Descriptor(native_), static_cast<off_t>(size)) == 0;
}

bool File::SyncData() {
    if (Faulted(FileCall::kSync, path_)) return false;
    return ::fdatasync(Descriptor(native_)) == 0;
}

bool File::Sync() {
    if (Faulted(FileCall::kSync, path_)) return false;
    return ::fsync(Descriptor(native_)) == 0;
}

bool File::LockExclusive() {
    int outcome = 0;
    do {
        outcome = ::flock(Descriptor(native_), LOCK_EX);
    } while (outcome != 0 && errno == EINTR);
    return outcome == 0;
}

File::LockAttempt File::TryLockExclusive() {
    int outcome = 0;
    do {
        outcome = ::flock(Descriptor(native_), LOCK_EX | LOCK_NB);
    } while (outcome != 0 && errno == EINTR);
    if (outcome == 0) return LockAttempt::kTaken;
    return errno == EWOULDBLOCK ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
}

bool File::Unlock() { return ::flock(Descriptor(native_), LOCK_UN) == 0; }

bool HeldFilesCanBeReplaced() { return true; }

std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    const PathKind kind = KindOf(info);
    return PathStatus{static_cast<std::uint64_t>(info.st_size),
                      kind == PathKind::kRegular,
                      kind,
                      static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint32_t>(info.st_mode & 07777)};
}

bool SyncFolder(const std::filesystem::path& folder) {
    if (Faulted(FileCall::kSync, folder)) return false;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
    const int failure = errno;
    ::close(descriptor);
    errno = failure;
    return synced;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (Faulted(FileCall::kRename, to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& path) {
    if (Faulted(FileCall::kRemove, path)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<FolderFailure> MakeFolders(const std::filesystem::path& folder) {
    // The missing folders, the deepest first, then made from the top down.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = folder; at != at.parent_path(); at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) return FolderFailure{at, true, {}};
            break;
        }
        // ENOTDIR: a file stands higher up; the walk goes on to name it.
        if (errno != ENOENT && errno != ENOTDIR) return FolderFailure{at, false, LastFailure()};
        missing.push_back(at);
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (Faulted(FileCall::kMakeFolder, *made) || (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST)) {
            return FolderFailure{*made, false, LastFailure()};
        }
        if (!SyncFolder(made->parent_path())) return FolderFailure{made->parent_path(), false, LastFailure()};
    }
    return std::nullopt;
}

}  // namespace kestrane::os
