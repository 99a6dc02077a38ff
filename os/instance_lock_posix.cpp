// The lock files lie in /tmp/kestrane-panels, one folder for every user of
// the machine: a panel of another user drives the same module, so the
// user's own runtime folder ($XDG_RUNTIME_DIR) would not keep them apart.
// The folder is made like /tmp itself (sticky, writable by all), so no user
// can take another's lock file away; each lock file is a regular file
// opened through the safe-file layer, no link followed, and removed by the
// panel that held it when it lets it go.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "os/instance_lock.h"
#include "os/safe_file.h"
#include "os/system_message.h"

namespace kestrane::os {
namespace {

constexpr char kLockFolder[] = "/tmp/kestrane-panels";
constexpr mode_t kSharedFolder = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

// Empty when the folder is there and safe to share; why not otherwise.
std::string SharedLockFolder() {
    if (::mkdir(kLockFolder, kSharedFolder) == 0) {
        // The umask took bits away.
        if (::chmod(kLockFolder, kSharedFolder) != 0)
            return std::string("cannot open it to all: ") + SystemMessage(errno);
        return {};
    }
    if (errno != EEXIST) return SystemMessage(errno);
    struct stat folder {};
    if (::lstat(kLockFolder, &folder) != 0) return SystemMessage(errno);
    if (!S_ISDIR(folder.st_mode)) return "it is not a folder";
    if ((folder.st_mode & kSharedFolder) == kSharedFolder) return {};
    if (folder.st_uid == ::geteuid() && ::chmod(kLockFolder, kSharedFolder) == 0) return {};
    return "it is not shared as /tmp is (mode 1777)";
}

// Whether the name still names the open file: a start that opened the file
// just before the panel holding it ended and removed it would otherwise hold
// a lock on a file no other start can find.
bool NamesTheFile(const std::filesystem::path& path, const File& file) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return false;
    const std::optional<FileIdentity> open = file.Identity();
    return open && open->device == static_cast<std::uint64_t>(named.st_dev) &&
           open->file == static_cast<std::uint64_t>(named.st_ino);
}

// The lock file goes with its lock, removed while still locked, so the
// folder keeps no file of a panel that has ended. (Another user's file in
// the sticky folder cannot be removed, and stays for its owner to.)
struct HeldLockFile {
    HeldLockFile(File held, std::filesystem::path at) : file(std::move(held)), path(std::move(at)) {}
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;
    ~HeldLockFile() {
        if (NamesTheFile(path, file)) ::unlink(path.c_str());
    }
    File file;
    std::filesystem::path path;
};

// How often a start tries again after finding its file removed under it.
constexpr int kAttempts = 8;

}  // namespace

InstanceLock InstanceLock::Take(const std::string& name) {
    InstanceLock lock;
    if (const std::string problem = SharedLockFolder(); !problem.empty()) {
        lock.failure_ = std::string("cannot use the lock folder ") + kLockFolder + ": " + problem;
        return lock;
    }
    const std::filesystem::path path = std::filesystem::path(kLockFolder) / (name + ".lock");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Readable by all: a lock file another user made can still be locked
        // through a read-only open.
        File file = File::Open(path, OpenMode::kReadWrite, kReadableFile);
        if (!file.IsOpen() && file.Problem() == OpenProblem::kDenied) file = File::Open(path, OpenMode::kRead);
        if (!file.IsOpen()) {
            lock.failure_ = "cannot open " + path.string() + ": " + file.Failure();
            return lock;
        }
        switch (file.TryLockExclusive()) {
            case File::LockAttempt::kTaken:
                if (!NamesTheFile(path, file)) continue;
                lock.outcome_ = Outcome::kHeld;
                lock.held_ = std::make_shared<HeldLockFile>(std::move(file), path);
                return lock;
            case File::LockAttempt::kHeldElsewhere: lock.outcome_ = Outcome::kHeldElsewhere; return lock;
            case File::LockAttempt::kFailed: break;
        }
        lock.failure_ = "cannot lock " + path.string() + ": " + LastFailure();
        return lock;
    }
    lock.failure_ = "cannot lock " + path.string() + ": its file was removed under every attempt";
    return lock;
}

}  // namespace kestrane::os
