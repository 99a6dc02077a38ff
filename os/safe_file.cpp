// What the file layer does the same way on every system.
#include "os/safe_file.h"

namespace kestrane::os {

std::string KindName(PathKind kind) {
    switch (kind) {
        case PathKind::kRegular: return "a regular file";
        case PathKind::kSymbolicLink: return "a symbolic link";
        case PathKind::kHardLink: return "a hard link";
        case PathKind::kDirectory: return "a directory";
        case PathKind::kFifo: return "a FIFO";
        case PathKind::kDevice: return "a device";
        case PathKind::kSocket: return "a socket";
        case PathKind::kOther: break;
    }
    return "not a regular file";
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = std::exchange(other.native_, kClosed);
        path_ = std::move(other.path_);
        sizeWhenOpened_ = other.sizeWhenOpened_;
        permissionsWhenOpened_ = other.permissionsWhenOpened_;
        problem_ = std::exchange(other.problem_, OpenProblem::kNone);
        refusedKind_ = other.refusedKind_;
        failure_ = std::move(other.failure_);
    }
    return *this;
}

std::uint32_t ModeForNewFile(std::uint32_t given, std::uint32_t requested, FolderGrant folder) {
    constexpr std::uint32_t kGroupWrite = 0020;
    constexpr std::uint32_t kGroupReadWrite = 0060;  // a folder's search bit means nothing to a file
    if ((folder.mode & kGroupWrite) == 0 || !folder.fileInFolderGroup) return given;
    return given | (requested & folder.mode & kGroupReadWrite);
}

std::filesystem::path TemporaryOf(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += ".new";
    return temporary;
}

Replacement ReplaceAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> content,
                              std::uint32_t permissions) {
    Replacement replacement;
    replacement.temporary = TemporaryOf(path);
    const std::filesystem::path& temporary = replacement.temporary;
    File file = File::Open(temporary, OpenMode::kCreateNew, permissions);
    if (!file.IsOpen()) {
        if (const auto left = StatusOfPath(temporary); left && left->regular && RemoveFile(temporary)) {
            file = File::Open(temporary, OpenMode::kCreateNew, permissions);
        }
    }
    if (!file.IsOpen()) {
        replacement.failedAt = ReplaceStep::kCreate;
        replacement.refused = std::move(file);
        return replacement;
    }
    const auto fail = [&replacement, &temporary](ReplaceStep step) {
        replacement.failedAt = step;
        replacement.reason = LastFailure();
        RemoveFile(temporary);
        return std::move(replacement);
    };
    if (!file.WriteAt(0, content) || !file.Sync()) {
        file.Close();
        return fail(ReplaceStep::kWrite);
    }
    file.Close();
    if (!RenameOver(temporary, path)) return fail(ReplaceStep::kRename);
    if (!SyncFolder(path.parent_path())) {
        replacement.failedAt = ReplaceStep::kSyncFolder;
        replacement.reason = LastFailure();
    }
    return replacement;
}

}  // namespace kestrane::os
