/*
 * Carries out the emulator's file, lock, clock and environment calls on Win32. File::Open turns a
 * path into an open handle or a recorded problem with its text, and the File methods after it work
 * on that stored handle until Close gives it up. Reads and positioned writes carry their own
 * offset, while appends rely on the access rights chosen at opening. Failures come back as false
 * or an empty optional, and LastFailure puts the thread's last error into words, so it has to be
 * called before another system call replaces that error.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "os/system_message.h"
#include "usb/emulator/platform.h"

namespace kestrane::usb::emulator::platform {
namespace {

// Every handle shares deletion, so a file can be renamed or removed while
// another process reads it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

std::string KindOf(DWORD attributes) {
    // Tested before the directory bit because a junction or directory link carries both, and it
    // must be reported as a link.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "a link (reparse point)";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a directory";
    return "a regular file";
}

std::string NotARegularFile(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link (reparse point), not followed";
    return "is " + KindOf(attributes) + ", not a regular file";
}

// The system's words with the error's number, which Windows' documentation
// and searches go by.
std::string FailureText(DWORD error) { return os::SystemMessage(error) + " (error " + std::to_string(error) + ")"; }

// Splits a 64-bit offset into the two halves Win32 takes: 0x100000010 becomes Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED OverlappedAt(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

}  // namespace

std::string LastFailure() { return FailureText(GetLastError()); }

File File::Open(const std::filesystem::path& path, OpenMode mode) {
    // These defaults stand for a mode not named below: read an existing file, and fail if there is
    // none.
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::kUpdate) {
        access = GENERIC_READ | GENERIC_WRITE;
    } else if (mode == OpenMode::kReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    } else if (mode == OpenMode::kAppend) {
        // Without the general right to write data, the system puts each write at the file's
        // current end. The attribute right is needed by GetFileInformationByHandle below.
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
    } else if (mode == OpenMode::kCreateNew) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
    }
    // The reparse point itself is opened, never what it points to, and is
    // refused below with anything else that is not a file on a disk.
    File file;
    const HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, since the attribute query on the next line can overwrite the thread's last
        // error.
        const DWORD failure = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool oddKind = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
        // A directory fails to open here with a plain access-denied error, so its attributes
        // decide the answer before the error code does.
        if (oddKind) {
            file.problem_ = OpenProblem::kNotRegular;
            file.failure_ = NotARegularFile(attributes);
        } else {
            file.problem_ = failure == ERROR_ACCESS_DENIED ? OpenProblem::kDenied : OpenProblem::kOther;
            file.failure_ = FailureText(failure);
        }
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    if (!onDisk || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        file.problem_ = OpenProblem::kNotRegular;
        file.failure_ = onDisk ? NotARegularFile(information.dwFileAttributes) : "is a device or a pipe, not a regular file";
        // The handle has not been handed to the File yet, so it must be closed here or it would
        // leak.
        CloseHandle(handle);
        return file;
    }
    // From here the File owns the handle.
    file.native_ = reinterpret_cast<std::intptr_t>(handle);
    file.sizeWhenOpened_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return file;
}

bool File::IsOpen() const { return native_ != kClosed; }

void File::Close() {
    // The member is marked closed as the handle is taken out, so a second Close does nothing.
    if (IsOpen()) CloseHandle(Handle(std::exchange(native_, kClosed)));
}

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    OVERLAPPED overlapped = OverlappedAt(offset);
    DWORD count = 0;
    if (!ReadFile(Handle(native_), into.data(), static_cast<DWORD>(into.size()), &count, &overlapped)) {
        // Starting at or past the end counts as a read of zero bytes; an empty optional means a
        // real failure. A read that runs into the end returns the smaller count.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::nullopt;
    }
    return count;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    OVERLAPPED overlapped = OverlappedAt(offset);
    DWORD count = 0;
    // A short write is reported as failure, though some bytes may already be in the file.
    return WriteFile(Handle(native_), bytes.data(), static_cast<DWORD>(bytes.size()), &count, &overlapped) &&
           count == bytes.size();
}

bool File::Append(std::string_view text) {
    DWORD count = 0;
    return WriteFile(Handle(native_), text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
           count == text.size();
}

bool File::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(Handle(native_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool File::SyncData() { return FlushFileBuffers(Handle(native_)) != 0; }

bool File::LockExclusive() {
    OVERLAPPED overlapped{};
    // Without the fail-immediately flag this waits until the lock is free. The range starts at
    // offset 0 and has the greatest length, so it covers the whole file.
    return LockFileEx(Handle(native_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &overlapped) != 0;
}

std::optional<PathStatus> StatusOfPath(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    PathStatus status;
    status.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // The attributes are those of the path itself, so a link is not regular even when it points to
    // a regular file.
    status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    status.kind = KindOf(data.dwFileAttributes);
    return status;
}

// NTFS journals its metadata; a folder cannot be flushed like a file.
void SyncFolder(const std::filesystem::path&) {}

// Files are held only under the state folder's lock, so nothing holds `to`
// open when it is replaced.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through makes the call return only once the move has reached the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::filesystem::path& path) {
    if (DeleteFileW(path.c_str())) return true;
    const DWORD failure = GetLastError();
    // A file that is already gone counts as removed, so the call can be repeated.
    return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
}

std::uint64_t MonotonicNanoseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<std::uint64_t>(count.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    // Whole seconds and the remainder are scaled apart, because ticks times a billion would soon
    // overflow 64 bits. At 10,000,000 ticks per second, 25,000,001 ticks give 2,000,000,000 +
    // 500,000,100 nanoseconds.
    return ticks / perSecond * 1'000'000'000u + ticks % perSecond * 1'000'000'000u / perSecond;
}

void SleepForMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // The length includes the terminating null, so 0 means unset and 1 means empty; both count as
    // no path.
    if (length <= 1) return std::nullopt;
    std::vector<wchar_t> value(length);
    // On success the count leaves out the null, hence length - 1; another count means the value
    // changed size between the two calls.
    if (GetEnvironmentVariableW(wideName.c_str(), value.data(), length) != length - 1) return std::nullopt;
    return std::filesystem::path(value.data());
}

}  // namespace kestrane::usb::emulator::platform
