// Files on Windows: every open takes a reparse point as itself and refuses
// it, with folders, devices, pipes and files of more than one name; every
// handle shares deletion, so a file can be renamed or removed while another
// process reads it. NTFS journals a new name itself: a folder is not synced.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "os/file_faults.h"
#include "os/safe_file.h"
#include "os/system_message.h"

namespace kestrane::os {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOddAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

HANDLE Handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

DWORD SystemErrorOf(int error) {
    switch (error) {
        case ENOSPC: return ERROR_DISK_FULL;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EACCES: return ERROR_ACCESS_DENIED;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        default: return ERROR_WRITE_FAULT;
    }
}

// True, with the last error set, when the seam makes the call fail.
bool Faulted(FileCall call, const std::filesystem::path& path) {
    const int error = FaultBefore(call, path);
    if (error == 0) return false;
    SetLastError(SystemErrorOf(error));
    return true;
}

PathKind KindOf(DWORD attributes, DWORD links) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::kSymbolicLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kDirectory;
    if (links > 1) return PathKind::kHardLink;
    return PathKind::kRegular;
}

std::string NotARegularFile(PathKind kind) {
    if (kind == PathKind::kSymbolicLink) return "is a symbolic link (reparse point), not followed";
    if (kind == PathKind::kHardLink) return "has another name (a hard link), not used";
    return "is " + KindName(kind) + ", not a regular file";
}

// The system's words with the number, which a technician can look up.
std::string TextOfError(DWORD error) {
    const std::string number = "error " + std::to_string(error);
    const std::string message = SystemMessage(error);
    return message == number ? number : message + " (" + number + ")";
}

OpenProblem ProblemOf(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OpenProblem::kMissing;
    if (error == ERROR_ACCESS_DENIED) return OpenProblem::kDenied;
    return OpenProblem::kOther;
}

OVERLAPPED OverlappedAt(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Both halves all ones: the write goes to the end of the file.
constexpr std::uint64_t kEndOfFile = ~std::uint64_t{0};

bool WriteWhole(HANDLE handle, const std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        OVERLAPPED overlapped = OverlappedAt(offset);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, &overlapped)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
        if (offset != kEndOfFile) offset += written;
    }
    return true;
}

}  // namespace

std::string LastFailure() { return TextOfError(GetLastError()); }

File File::Open(const std::filesystem::path& path, OpenMode mode, std::uint32_t) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::kRead) access = GENERIC_READ;
    if (mode == OpenMode::kReadWrite || mode == OpenMode::kAppend) disposition = OPEN_ALWAYS;
    if (mode == OpenMode::kCreateNew) disposition = CREATE_NEW;
    File file;
    if (Faulted(mode == OpenMode::kRead ? FileCall::kOpenToRead : FileCall::kOpenToWrite, path)) {
        file.problem_ = ProblemOf(GetLastError());
        file.failure_ = LastFailure();
        return file;
    }
    // The reparse point itself is opened, never what it points to, and is
    // refused below with anything else that is not a file on a disk.
    const HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kOddAttributes) != 0) {
            file.problem_ = OpenProblem::kNotRegular;
            file.refusedKind_ = KindOf(attributes, 1);
            file.failure_ = NotARegularFile(file.refusedKind_);
        } else {
            file.problem_ = ProblemOf(failure);
            file.failure_ = TextOfError(failure);
        }
        SetLastError(failure);
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    const bool known = onDisk && GetFileInformationByHandle(handle, &information);
    const PathKind kind = known ? KindOf(information.dwFileAttributes, information.nNumberOfLinks) : PathKind::kDevice;
    if (kind != PathKind::kRegular) {
        file.problem_ = OpenProblem::kNotRegular;
        file.refusedKind_ = kind;
        file.failure_ = onDisk ? NotARegularFile(kind) : "is a device or a pipe, not a regular file";
        CloseHandle(handle);
        return file;
    }
    file.native_ = reinterpret_cast<std::intptr_t>(handle);
    file.path_ = path;
    file.sizeWhenOpened_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    file.permissionsWhenOpened_ = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
    return file;
}

bool File::IsOpen() const { return native_ != kClosed; }

void File::Close() {
    if (IsOpen()) CloseHandle(Handle(std::exchange(native_, kClosed)));
}

std::optional<FileIdentity> File::Identity() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(Handle(native_), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                        (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow};
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        OVERLAPPED overlapped = OverlappedAt(offset + done);
        const std::size_t left = into.size() - done;
        const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
        DWORD count = 0;
        if (!ReadFile(Handle(native_), into.data() + done, chunk, &count, &overlapped)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (count == 0) break;
        done += count;
    }
    return done;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (Faulted(FileCall::kWrite, path_)) return false;
    return WriteWhole(Handle(native_), bytes.data(), bytes.size(), offset);
}

bool File::Append(std::string_view text) {
    if (Faulted(FileCall::kWrite, path_)) return false;
    return WriteWhole(Handle(native_), reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), kEndOfFile);
}

bool File::Truncate(std::uint64_t size) {
    if (Faulted(FileCall::kTruncate, path_)) return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(Handle(native_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool File::SyncData() {
    if (Faulted(FileCall::kSync, path_)) return false;
    return FlushFileBuffers(Handle(native_)) != 0;
}

bool File::Sync() { return SyncData(); }

bool File::LockExclusive() {
    OVERLAPPED overlapped{};
    return LockFileEx(Handle(native_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &overlapped) != 0;
}

File::LockAttempt File::TryLockExclusive() {
    OVERLAPPED overlapped{};
    if (LockFileEx(Handle(native_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &overlapped)) {
        return LockAttempt::kTaken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
}

bool File::Unlock() {
    OVERLAPPED overlapped{};
    return UnlockFileEx(Handle(native_), 0, MAXDWORD, MAXDWORD, &overlapped) != 0;
}

bool HeldFilesCanBeReplaced() { return false; }

std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    PathKind kind = KindOf(data.dwFileAttributes, 1);
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    if (kind == PathKind::kRegular) {
        // The count of names needs the file opened (not followed).
        const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        if (handle != INVALID_HANDLE_VALUE) {
            if (GetFileInformationByHandle(handle, &information)) {
                if (information.nNumberOfLinks > 1) kind = PathKind::kHardLink;
                device = information.dwVolumeSerialNumber;
                file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
            }
            CloseHandle(handle);
        }
    }
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    const std::uint32_t permissions = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
    return PathStatus{size, kind == PathKind::kRegular, kind, device, file, permissions};
}

bool SyncFolder(const std::filesystem::path& folder) { return !Faulted(FileCall::kSync, folder); }

// Files are held only under their folder's lock, so nothing holds `to` open
// when it is replaced.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (Faulted(FileCall::kRename, to)) return false;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::filesystem::path& path) {
    if (Faulted(FileCall::kRemove, path)) return false;
    if (DeleteFileW(path.c_str())) return true;
    const DWORD failure = GetLastError();
    return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
}

std::optional<FolderFailure> MakeFolders(const std::filesystem::path& folder) {
    if (Faulted(FileCall::kMakeFolder, folder)) return FolderFailure{folder, false, LastFailure()};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return FolderFailure{folder, false, error.message()};
    if (!std::filesystem::is_directory(folder, error)) return FolderFailure{folder, true, {}};
    return std::nullopt;
}

}  // namespace kestrane::os
