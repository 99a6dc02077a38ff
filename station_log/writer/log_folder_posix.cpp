// The log folder on POSIX: flock on the lock file, O_NOFOLLOW and a check
// that a month file is a regular file, O_APPEND writes made durable with
// fdatasync, new files and folders made durable with fsync of their folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "station_log/writer/log_folder.h"

namespace kestrane::station_log::writer {
namespace {

namespace fs = std::filesystem;

std::string Shown(const fs::path& path) { return ShownPath(path); }

// Takes the error as a number, so that errno is read at the call, before building the message can
// change it.
[[noreturn]] void Fail(const fs::path& path, std::string_view doing, int error) {
    throw FolderError(Shown(path) + ": " + std::string(doing) + ": " +
                      std::error_code(error, std::generic_category()).message());
}

// Owns one descriptor and closes it once. Copies are ruled out because a second close could hit a
// number the system has since given to another file.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    // The source is left at -1, which its destructor skips.
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

// O_NONBLOCK keeps a FIFO in a file's place from stalling the open; it does
// nothing to a regular file.
std::optional<Descriptor> OpenRegular(const fs::path& path, int flags, bool mayBeMissing = false) {
    // The mode counts only when flags hold O_CREAT, and the umask narrows it. O_NOFOLLOW looks at
    // the last part of the path alone; links among the folders above are followed.
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0660);
    if (descriptor < 0) {
        // Kept at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT && mayBeMissing) return std::nullopt;
        if (error == ELOOP) throw FolderError(Shown(path) + " is a symbolic link; the station log refuses it");
        Fail(path, "cannot open", error);
    }
    // Owned before the checks below, so that a throw from them closes it.
    std::optional<Descriptor> opened(std::in_place, descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0) Fail(path, "cannot read its status", errno);
    // Checked on the open descriptor, so the file examined is the one used, whatever happens to
    // the name meanwhile.
    if (!S_ISREG(status.st_mode)) {
        throw FolderError(Shown(path) + " is not a regular file; the station log refuses it");
    }
    return opened;
}

// Inode numbers are unique only within a device, so both are needed to tell files apart.
FileIdentity IdentityOf(const fs::path& path, int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) Fail(path, "cannot read its status", errno);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size)};
}

// write may take only part of the bytes: when it takes 200 of 300, the view moves on and the next
// turn writes the last 100. An interrupted call that wrote nothing is tried again.
void WriteAll(const fs::path& path, int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Fail(path, "cannot write", errno);
        // A count of 0 sets no errno and would repeat without end, so it is told as an I/O error.
        if (count == 0) Fail(path, "cannot write", EIO);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void SyncFolder(const fs::path& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) Fail(folder, "cannot open the folder", errno);
    const Descriptor held(descriptor);
    // EINVAL is let pass: some file systems cannot sync a folder, and the log still has to work
    // there.
    if (fsync(descriptor) != 0 && errno != EINVAL) Fail(folder, "cannot sync the folder", errno);
}

class FlockHold : public FolderLock {
public:
    explicit FlockHold(Descriptor&& file) : file_(std::move(file)) {}
    // Runs before file_ is destroyed, so the descriptor is still open. The unlock frees the lock
    // even when a forked child shares the open file; closing this copy alone would not.
    ~FlockHold() override { flock(file_.Get(), LOCK_UN); }

private:
    Descriptor file_;
};

}  // namespace

void LogFolder::Prepare() const {
    if (!folder_.is_absolute()) {
        throw FolderError("the station log's folder \"" + Shown(folder_) + "\" is not an absolute path");
    }
    // The missing folders, the deepest first, then made from the top down.
    std::vector<fs::path> missing;
    // Stops at the first folder that exists, or at the root, which is its own parent. For /a/b/c/d
    // with only /a/b there, missing holds d then c, and the loop below makes c then d.
    for (fs::path at = folder_; at != at.parent_path(); at = at.parent_path()) {
        struct stat status {};
        // stat follows links, so a symbolic link to a folder is accepted here.
        if (stat(at.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) throw FolderError(Shown(at) + " is not a folder");
            break;
        }
        // ENOTDIR: a file stands higher up; the walk goes on to name it.
        if (errno != ENOENT && errno != ENOTDIR) Fail(at, "cannot read its status", errno);
        missing.push_back(at);
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        // EEXIST means another process made it since the walk; its name is synced all the same, as
        // that process may not have done so yet.
        if (mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) Fail(*made, "cannot make the folder", errno);
        SyncFolder(made->parent_path());
    }
}

std::unique_ptr<FolderLock> LogFolder::Lock() const {
    const fs::path path = folder_ / kLockFileName;
    for (;;) {
        auto file = OpenRegular(path, O_RDWR | O_CREAT);
        int result;
        // Blocks until the holder lets go; a signal that breaks the wait starts it again.
        do result = flock(file->Get(), LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) Fail(path, "cannot lock", errno);
        // The lock file may have been removed (with its folder) and made anew
        // while this one waited: then it guards nothing and is taken again.
        struct stat named {};
        const FileIdentity held = IdentityOf(path, file->Get());
        // When the name is gone or stands for another file, file is closed at the end of the pass,
        // dropping its lock, and the next pass opens or makes the file anew. If the folder is gone
        // too, that open throws, so the loop ends.
        if (stat(path.c_str(), &named) == 0 && static_cast<std::uint64_t>(named.st_ino) == held.file &&
            static_cast<std::uint64_t>(named.st_dev) == held.device) {
            return std::make_unique<FlockHold>(std::move(*file));
        }
    }
}

std::optional<FileIdentity> LogFolder::Identify(const std::string& name) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, O_RDONLY, true);
    if (!file) return std::nullopt;
    return IdentityOf(path, file->Get());
}

std::string LogFolder::ReadFrom(const std::string& name, std::uint64_t offset) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, O_RDONLY);
    std::string bytes;
    char buffer[8192];
    for (auto at = static_cast<off_t>(offset);;) {
        // pread may give fewer bytes than asked before the end, so only a count of 0 ends the
        // loop: 10000 bytes can come as 8192, 1808 and 0. An offset at or past the end gives an
        // empty string.
        const ssize_t count = pread(file->Get(), buffer, sizeof buffer, at);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) Fail(path, "cannot read", errno);
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
        at += count;
    }
}

void LogFolder::Append(const std::string& name, std::string_view bytes) const {
    const fs::path path = folder_ / name;
    // O_APPEND puts each write at the file's end, and without O_CREAT a missing month file is an
    // error here, not a new file without its header.
    const auto file = OpenRegular(path, O_WRONLY | O_APPEND);
    // The length to go back to: if 120 bytes of a record reach a file of 5000 before the disk is
    // full, the cut below returns it to 5000.
    const auto before = static_cast<off_t>(IdentityOf(path, file->Get()).size);
    try {
        WriteAll(path, file->Get(), bytes);
        if (fdatasync(file->Get()) != 0) Fail(path, "cannot sync", errno);
    } catch (const FolderError&) {
        // Leaves no unfinished record behind when the file system lets it.
        if (ftruncate(file->Get(), before) == 0) fdatasync(file->Get());
        throw;
    }
}

void LogFolder::Create(const std::string& name, std::string_view first) const {
    const fs::path path = folder_ / name;
    // O_EXCL fails when the name exists. That throw comes before the try, so unlink removes only a
    // file made here.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (descriptor < 0) Fail(path, "cannot create", errno);
    const Descriptor file(descriptor);
    try {
        WriteAll(path, descriptor, first);
        if (fsync(descriptor) != 0) Fail(path, "cannot sync", errno);
        // Syncing the file does not make its name durable; that takes a sync of the folder.
        SyncFolder(folder_);
    } catch (const FolderError&) {
        unlink(path.c_str());
        throw;
    }
}

void LogFolder::Truncate(const std::string& name, std::uint64_t size) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, O_WRONLY);
    // size must be at most the file's length, because ftruncate lengthens a shorter file with zero
    // bytes.
    if (ftruncate(file->Get(), static_cast<off_t>(size)) != 0) Fail(path, "cannot cut", errno);
    if (fdatasync(file->Get()) != 0) Fail(path, "cannot sync", errno);
}

}  // namespace kestrane::station_log::writer
