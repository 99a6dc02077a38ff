/*
 * Carries out file access, whole-file locking, renames, the clock and sleeping with POSIX system
 * calls. An open admits only a regular file with a single name; otherwise it hands back a closed
 * object that holds the reason. Reads, writes, truncation, syncing and locking then work on the
 * descriptor kept in that object until it is closed or destroyed. Their failures leave the reason
 * in errno, so LastFailure() has to be asked before another call on the same thread changes it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include "os/system_message.h"
#include "usb/emulator/platform.h"

namespace kestrane::usb::emulator::platform {
namespace {

int Descriptor(std::intptr_t native) { return static_cast<int>(native); }

std::string KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return S_ISREG(mode) ? "a regular file" : "not a regular file";
}

// A second name elsewhere (a hard link planted in the folder) would let a
// write here change a file outside it.
bool SharedByAnotherName(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink > 1; }

std::string NotARegularFile(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return "is a symbolic link, not followed";
    // Directories normally have a link count above one, so only regular files are tested for a
    // second name.
    if (SharedByAnotherName(info)) return "has another name (a hard link), not used";
    return "is " + KindOf(info.st_mode) + ", not a regular file";
}

}  // namespace

std::string LastFailure() { return os::LastSystemMessage(); }

File File::Open(const std::filesystem::path& path, OpenMode mode) {
    int flags = O_RDONLY;
    if (mode == OpenMode::kUpdate) flags = O_RDWR;
    if (mode == OpenMode::kReadWrite) flags = O_RDWR | O_CREAT;
    if (mode == OpenMode::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND;
    if (mode == OpenMode::kCreateNew) flags = O_RDWR | O_CREAT | O_EXCL;
    // Non-blocking so that a FIFO or a device in a file's place cannot hold
    // the open; it is refused just after, by its kind.
    File file;
    // O_NOFOLLOW guards the last component of the path only; links in the folders above it are
    // still followed. The mode 0644 matters only when the call creates the file, and the umask can
    // narrow it.
    const int descriptor = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        // Saved first, because the lstat below may overwrite errno.
        const int failure = errno;
        struct stat named {};
        // The open's own error can be obscure: a directory opened for writing gives EISDIR, a FIFO
        // without a reader ENXIO. Looking at the name turns these into the kind of thing that
        // stands there; a regular or missing file keeps the system's reason.
        if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            file.problem_ = OpenProblem::kNotRegular;
            file.failure_ = NotARegularFile(named);
        } else {
            file.problem_ = failure == EACCES || failure == EPERM ? OpenProblem::kDenied : OpenProblem::kOther;
            file.failure_ = os::SystemMessage(failure);
        }
        return file;
    }
    struct stat opened {};
    // Asks the descriptor, not the path, so the answer is about the very file that was opened even
    // if the name has changed since. A directory opened read only gets this far and is refused
    // here.
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || SharedByAnotherName(opened)) {
        file.problem_ = OpenProblem::kNotRegular;
        file.failure_ = NotARegularFile(opened);
        ::close(descriptor);
        return file;
    }
    file.native_ = descriptor;
    file.sizeWhenOpened_ = static_cast<std::uint64_t>(opened.st_size);
    return file;
}

bool File::IsOpen() const { return native_ != kClosed; }

void File::Close() {
    // The member is reset as its value is taken, so a second Close() does nothing and cannot close
    // a descriptor number that the system has since given to another file.
    if (IsOpen()) ::close(Descriptor(std::exchange(native_, kClosed)));
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        // pread may return less than asked, so the loop goes on from what it has. Asking for 512
        // bytes at offset 500 of a 600-byte file gives 100, then 0, and the result is 100.
        const ssize_t count = ::pread(Descriptor(native_), into.data() + done, into.size() - done,
                                      static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pwrite(Descriptor(native_), bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) continue;
        // A count of zero is a failure too, since retrying it could loop forever. Bytes written by
        // earlier rounds stay in the file when this returns false.
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool File::Append(std::string_view text) {
    ssize_t count = 0;
    // Repeats only when a signal came before any byte was written. A short write is not continued,
    // because a second write could land after another process's line; it returns false with part
    // of the text in the file.
    do {
        count = ::write(Descriptor(native_), text.data(), text.size());
    } while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(text.size());
}

bool File::Truncate(std::uint64_t size) { return ::ftruncate(Descriptor(native_), static_cast<off_t>(size)) == 0; }

bool File::SyncData() { return ::fdatasync(Descriptor(native_)) == 0; }

bool File::LockExclusive() {
    int outcome = 0;
    do {
        // The lock belongs to this open of the file, so a second open in the same process has to
        // wait as well. A signal can end the wait early, hence the retry.
        outcome = ::flock(Descriptor(native_), LOCK_EX);
    } while (outcome != 0 && errno == EINTR);
    return outcome == 0;
}

std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    // Reported as not regular, in line with File::Open, which refuses such a file.
    if (SharedByAnotherName(info)) return PathStatus{static_cast<std::uint64_t>(info.st_size), false, "a hard link"};
    return PathStatus{static_cast<std::uint64_t>(info.st_size), S_ISREG(info.st_mode), KindOf(info.st_mode)};
}

void SyncFolder(const std::filesystem::path& folder) {
    // Syncing a file does not cover its directory entry, so the folder is synced by itself.
    // Callers get no word of a failure.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename swaps the name in one step, so others see the old file or the new one. Both paths
    // must be on the same file system.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication, so it is done in 64 bits.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void SleepForMilliseconds(std::uint32_t milliseconds) {
    // Nanoseconds must stay below one second, hence the split: 1500 ms becomes 1 s and 500,000,000
    // ns.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // An interrupted nanosleep stores the time remaining in left, so the next round sleeps only
    // the rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace kestrane::usb::emulator::platform
