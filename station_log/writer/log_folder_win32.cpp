// The log folder on Windows: LockFileEx on the lock file, files opened
// without following a reparse point and refused unless they are plain disk
// files, appends made durable with FlushFileBuffers. (NTFS journals a new
// file's name itself; a folder cannot be flushed as on POSIX.)
#include <windows.h>

#include <system_error>

#include "os/system_message.h"
#include "station_log/writer/log_folder.h"

namespace kestrane::station_log::writer {
namespace {

namespace fs = std::filesystem;

// Sharing deletion lets another process rename or remove a file while it is open here, so an open
// handle does not prove that the name still leads to the same file. Lock checks for just that.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Callers pass GetLastError() as an argument, so the code is taken before the path and text work
// in here can make other system calls and change it.
[[noreturn]] void Fail(const fs::path& path, std::string_view doing, DWORD error) {
    throw FolderError(ShownPath(path) + ": " + std::string(doing) + ": " + os::SystemMessage(error));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // The source is left with INVALID_HANDLE_VALUE, so one of the two destructors closes the
    // handle and the other does nothing. Lock depends on this when it moves the open lock file
    // into a FileLockHold.
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

BY_HANDLE_FILE_INFORMATION InformationOf(const fs::path& path, HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) Fail(path, "cannot read its status", GetLastError());
    return information;
}

// Volume serial number and file index together tell one file from another, which Lock needs. Index
// and size each come as two 32-bit halves: a size with high 1 and low 5 is 4294967301. The high
// half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
FileIdentity IdentityOf(const fs::path& path, HANDLE handle) {
    const BY_HANDLE_FILE_INFORMATION information = InformationOf(path, handle);
    return {information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
            (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow};
}

// A reparse point (a symbolic link, a junction) is opened as itself, so it
// can be told and refused; so is a folder.
std::optional<Handle> OpenRegular(const fs::path& path, DWORD access, DWORD disposition, bool mayBeMissing = false) {
    // Both extra flags let the open succeed on things that are then refused by name: one stops at
    // the link instead of its target, the other is what lets CreateFileW open a folder at all,
    // which would otherwise end in a bare "cannot open".
    const HANDLE opened = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // With mayBeMissing a missing parent folder counts the same as a missing file; other
        // errors, such as a denied access, still throw.
        if (mayBeMissing && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return std::nullopt;
        Fail(path, "cannot open", error);
    }
    // Owned from here on, so the handle is closed when one of the checks below throws.
    std::optional<Handle> file(std::in_place, opened);
    const DWORD attributes = InformationOf(path, opened).dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw FolderError(ShownPath(path) + " is a symbolic link; the station log refuses it");
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(opened) != FILE_TYPE_DISK) {
        throw FolderError(ShownPath(path) + " is not a regular file; the station log refuses it");
    }
    return file;
}

void WriteAll(const fs::path& path, HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so the bytes go in pieces of at most 1 MiB: 2500000
        // bytes become two pieces of 1048576 and one of 402848, if each is written in full.
        const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) Fail(path, "cannot write", GetLastError());
        // A write that succeeds with zero bytes would keep this loop turning for ever, so it
        // counts as a failure.
        if (written == 0) Fail(path, "cannot write", ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
}

void Seek(const fs::path& path, HANDLE file, std::uint64_t offset, DWORD from = FILE_BEGIN) {
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, distance, nullptr, from)) Fail(path, "cannot seek", GetLastError());
}

class FileLockHold : public FolderLock {
public:
    explicit FileLockHold(Handle&& file) : file_(std::move(file)) {}
    // This body runs before file_ is destroyed, so the range is unlocked while the handle is still
    // open. Left to the closing, the system would release it at a moment it does not promise.
    ~FileLockHold() override {
        OVERLAPPED whole{};
        UnlockFileEx(file_.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    }

private:
    Handle file_;
};

}  // namespace

void LogFolder::Prepare() const {
    if (!folder_.is_absolute()) {
        throw FolderError("the station log's folder \"" + ShownPath(folder_) + "\" is not an absolute path");
    }
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) throw FolderError(ShownPath(folder_) + ": cannot make the folder: " + error.message());
    if (!fs::is_directory(folder_, error)) throw FolderError(ShownPath(folder_) + " is not a folder");
}

std::unique_ptr<FolderLock> LogFolder::Lock() const {
    const fs::path path = folder_ / kLockFileName;
    for (;;) {
        auto file = OpenRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        OVERLAPPED whole{};
        // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the holder lets go. The zeroed
        // OVERLAPPED starts the range at byte 0 and the two MAXDWORD lengths carry it over the
        // whole file, an empty one included.
        if (!LockFileEx(file->Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
            Fail(path, "cannot lock", GetLastError());
        }
        // The lock file may have been removed and made anew while this one
        // waited: then it guards nothing and is taken again.
        const FileIdentity held = IdentityOf(path, file->Get());
        // The name is opened a second time while the first handle stays open, so the held file's
        // index cannot pass to a new file before the two are compared. A missing name counts as a
        // changed one.
        const auto named = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, true);
        if (named) {
            const FileIdentity now = IdentityOf(path, named->Get());
            if (now.device == held.device && now.file == held.file) return std::make_unique<FileLockHold>(std::move(*file));
        }
        UnlockFileEx(file->Get(), 0, MAXDWORD, MAXDWORD, &whole);
    }
}

std::optional<FileIdentity> LogFolder::Identify(const std::string& name) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, true);
    if (!file) return std::nullopt;
    return IdentityOf(path, file->Get());
}

std::string LogFolder::ReadFrom(const std::string& name, std::uint64_t offset) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, GENERIC_READ, OPEN_EXISTING);
    // An offset at or past the end is no error: the first read then gives zero bytes and the
    // result is empty.
    Seek(path, file->Get(), offset);
    std::string bytes;
    char buffer[8192];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file->Get(), buffer, sizeof buffer, &count, nullptr)) Fail(path, "cannot read", GetLastError());
        if (count == 0) return bytes;
        bytes.append(buffer, count);
    }
}

void LogFolder::Append(const std::string& name, std::string_view bytes) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, GENERIC_WRITE, OPEN_EXISTING);
    // The size is both where the bytes go and what a failure cuts back to. Another writer adding
    // to the file after this point would be overwritten, so appends need the folder's lock.
    const std::uint64_t before = IdentityOf(path, file->Get()).size;
    try {
        Seek(path, file->Get(), before);
        WriteAll(path, file->Get(), bytes);
        if (!FlushFileBuffers(file->Get())) Fail(path, "cannot flush", GetLastError());
    } catch (const FolderError&) {
        // Leaves no unfinished record behind when the file system lets it.
        LARGE_INTEGER start{};
        start.QuadPart = static_cast<LONGLONG>(before);
        if (SetFilePointerEx(file->Get(), start, nullptr, FILE_BEGIN) && SetEndOfFile(file->Get())) {
            FlushFileBuffers(file->Get());
        }
        throw;
    }
}

void LogFolder::Create(const std::string& name, std::string_view first) const {
    const fs::path path = folder_ / name;
    const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (created == INVALID_HANDLE_VALUE) Fail(path, "cannot create", GetLastError());
    try {
        // The handle lives inside the try block, so it is closed before the catch deletes the
        // file. A name already taken fails above, outside the block, and that file is never
        // deleted here.
        const Handle file(created);
        WriteAll(path, file.Get(), first);
        if (!FlushFileBuffers(file.Get())) Fail(path, "cannot flush", GetLastError());
    } catch (const FolderError&) {
        DeleteFileW(path.c_str());
        throw;
    }
}

void LogFolder::Truncate(const std::string& name, std::uint64_t size) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, GENERIC_WRITE, OPEN_EXISTING);
    Seek(path, file->Get(), size);
    // The end is set at the seek position. A size past the present end would lengthen the file, so
    // callers must pass one within it.
    if (!SetEndOfFile(file->Get())) Fail(path, "cannot cut", GetLastError());
    if (!FlushFileBuffers(file->Get())) Fail(path, "cannot flush", GetLastError());
}

}  // namespace kestrane::station_log::writer
