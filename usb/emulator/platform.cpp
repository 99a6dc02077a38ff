/*
 * Provides files, locks, renames, a clock, sleeping and environment lookups through one interface,
 * with a Win32 and a POSIX implementation chosen at compile time. A File owns one handle or
 * descriptor and closes it when it is destroyed or assigned to. The status of an open file and
 * that of a path are filled by the same helper, so their identities can be compared to learn
 * whether a path still names the file held. Failures of file calls come back as false, nullopt or
 * a closed File. The Windows RenameOver and RemoveFile go to extra lengths so that, as on POSIX, a
 * name can be replaced or freed while other handles hold the file open.
 */
#include "usb/emulator/platform.h"

#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#endif

namespace avr309emu::platform {

// Assignment first closes what this object holds, so the member's default value has to be the
// closed one.
File::File(File&& other) noexcept { *this = std::move(other); }

File::~File() { Close(); }

#ifdef _WIN32

namespace {

// Sharing deletion lets a file be renamed or removed while this handle is open; without it, one
// process holding a state file would block RenameOver and RemoveFile in another.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The two classes that follow FileIdExtdDirectoryRestartInfo (Windows 10
// 1607); MinGW-w64's headers hide them behind a version test that never
// holds.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 1);
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(FileIdExtdDirectoryRestartInfo + 2);

// Splits a 64-bit offset into the two halves Win32 takes: 0x100000002 becomes OffsetHigh 1 and
// Offset 2.
OVERLAPPED OverlappedAt(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

std::optional<FileStatus> StatusOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    FileStatus status;
    status.identity.device = info.dwVolumeSerialNumber;
    status.identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Anything but a folder counts as regular here, which is broader than the S_ISREG test of the
    // POSIX half.
    status.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return status;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the handle and lose it. The exchange below leaves
    // other closed, so the handle is not closed twice.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File File::Open(const std::filesystem::path& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::kReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    } else if (mode == OpenMode::kAppend) {
        // Append access without FILE_WRITE_DATA makes the system put each write at the end of the
        // file. FILE_READ_ATTRIBUTES is there because Status, which TrackedFile::Follow calls,
        // needs it.
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
    }
    HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    File file;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; leaving the member null lets
    // IsOpen and Close test for one closed value.
    if (handle != INVALID_HANDLE_VALUE) file.handle_ = handle;
    return file;
}

bool File::IsOpen() const { return handle_ != nullptr; }

void File::Close() {
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
}

std::optional<FileStatus> File::Status() const { return StatusOfHandle(handle_); }

std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    OVERLAPPED overlapped = OverlappedAt(offset);
    DWORD count = 0;
    if (!ReadFile(handle_, into.data(), static_cast<DWORD>(into.size()), &count, &overlapped)) {
        // With an explicit offset, a read starting at or past the end fails with this error
        // instead of giving zero bytes. It is turned into 0 to match what pread gives.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::nullopt;
    }
    return count;
}

bool File::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    OVERLAPPED overlapped = OverlappedAt(offset);
    DWORD count = 0;
    // A write that stores only part of the bytes counts as failed.
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &count, &overlapped) &&
           count == bytes.size();
}

bool File::Append(std::string_view text) {
    DWORD count = 0;
    return WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
           count == text.size();
}

bool File::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool File::SyncData() { return FlushFileBuffers(handle_) != 0; }

bool File::LockExclusive() {
    OVERLAPPED overlapped{};
    // Without the fail-immediately flag the call waits for the lock. The range reaches far past
    // the end of the file, which is allowed, so even an empty lock file can be locked; Unlock has
    // to name the same range.
    return LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &overlapped) != 0;
}

void File::Unlock() {
    OVERLAPPED overlapped{};
    UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &overlapped);
}

std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened, so that a folder in a
    // file's place is reported as not regular instead of missing.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileStatus> status = StatusOfHandle(handle);
    CloseHandle(handle);
    return status;
}

// NTFS journals its metadata; a folder cannot be flushed like a file.
void SyncFolder(const std::filesystem::path&) {}

namespace {

// Where POSIX semantics are missing (Windows before 10 1607, file systems
// other than NTFS), a file that another process holds open keeps its name
// until the last handle closes, so it cannot be replaced or removed in
// place. It can still be renamed, as every handle here shares deletion: it
// moves to a name of its own and is deleted there, which frees the name at
// once; the file goes when its last handle closes.
bool DiscardAside(const std::filesystem::path& path) {
    // Together with the process id this keeps the names apart, as in "eeprom.bin.gone-1234-1" and
    // then "-2", even when an earlier file is still waiting for its last handle to close.
    static std::atomic<std::uint32_t> discarded{0};
    std::filesystem::path aside = path;
    aside += L".gone-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++discarded);
    if (!MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    DeleteFileW(aside.c_str());
    return true;
}

}  // namespace

// MoveFileEx refuses to replace a file that another handle holds open, even
// one opened with FILE_SHARE_DELETE, and the library holds the settings,
// EEPROM and record files open between calls. A rename with POSIX semantics
// replaces it as rename(2) does.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A rename through a handle needs DELETE access to the file being renamed.
    HANDLE handle = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        std::error_code error;
        const std::wstring name = std::filesystem::absolute(to, error).wstring();
        const std::size_t name_offset = offsetof(FILE_RENAME_INFO, FileName);
        const std::size_t name_bytes = name.size() * sizeof(wchar_t);
        // The structure ends in a name of variable length, so room for the name and its terminator
        // is added and rounded up to whole 8-byte units, which also keeps it aligned. With
        // FileName at offset 20, ten characters need 20 + 20 + 2 = 42 bytes and get 48.
        std::vector<std::uint64_t> storage((name_offset + name_bytes + sizeof(wchar_t) + 7) / 8);
        auto* info = new (storage.data()) FILE_RENAME_INFO{};
        info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(name_bytes);
        std::memcpy(reinterpret_cast<unsigned char*>(storage.data()) + name_offset, name.c_str(),
                    name_bytes + sizeof(wchar_t));
        const bool renamed =
            !error && SetFileInformationByHandle(handle, kFileRenameInfoEx, info,
                                                 static_cast<DWORD>(storage.size() * sizeof(std::uint64_t))) != 0;
        CloseHandle(handle);
        if (renamed) return true;
    }
    // Reached when the POSIX rename is not supported or failed. It can still succeed if nobody
    // holds the target open.
    constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(from.c_str(), to.c_str(), kReplace)) return true;
    // Refused because `to` is held open: it is moved out of the way first.
    // Everyone who looks at these files holds the state folder's lock, so
    // none sees the moment in which `to` is missing.
    if (GetLastError() != ERROR_ACCESS_DENIED || !DiscardAside(to)) return false;
    return MoveFileExW(from.c_str(), to.c_str(), kReplace) != 0;
}

// DeleteFile leaves the name in place while any handle is open ("delete
// pending"), and no file of that name can be created until the last one
// closes; POSIX semantics free the name at once.
bool RemoveFile(const std::filesystem::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the link is removed and not what it
    // points to.
    HANDLE handle = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        // A file that is already gone counts as removed. RotatingRecord::Clear relies on this, as
        // the older record does not exist before the first rotation.
        return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
    }
    FILE_DISPOSITION_INFO_EX posix{};
    posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    const bool removed = SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix) != 0;
    CloseHandle(handle);
    return removed || DiscardAside(path);
}

std::uint64_t MonotonicNanoseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<std::uint64_t>(count.QuadPart);
    const auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
    // Whole seconds and the rest are converted apart, because ticks times 1'000'000'000 would
    // overflow 64 bits after about half an hour at 10 MHz. At that rate 25'000'000 ticks give 2 s
    // plus 5'000'000 ticks, which is 2'500'000'000 ns.
    return ticks / per_second * 1'000'000'000u + ticks % per_second * 1'000'000'000u / per_second;
}

void SleepForMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    // Each char is widened as it stands, so names must be plain ASCII.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    // The length includes the terminator, so 0 means unset and 1 means empty; both are treated as
    // unset.
    if (length <= 1) return std::nullopt;
    std::vector<wchar_t> value(length);
    // On success the count leaves out the terminator. Any other count means the value changed its
    // length between the two calls, and it is not used.
    if (GetEnvironmentVariableW(wide_name.c_str(), value.data(), length) != length - 1) return std::nullopt;
    return std::filesystem::path(value.data());
}

std::optional<std::filesystem::path> UserStateBase() { return PathFromEnvironment("LOCALAPPDATA"); }

#else  // POSIX

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        // Leaves other with -1, so that its destructor does not close the descriptor now owned
        // here.
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

File File::Open(const std::filesystem::path& path, OpenMode mode) {
    int flags = O_RDONLY;
    // Without O_TRUNC an existing file keeps its content, so callers that want it empty call
    // Truncate(0).
    if (mode == OpenMode::kReadWrite) flags = O_RDWR | O_CREAT;
    if (mode == OpenMode::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND;
    File file;
    // O_CLOEXEC keeps the descriptors, the lock's among them, from living on in a program that the
    // host process starts.
    file.descriptor_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    return file;
}

bool File::IsOpen() const { return descriptor_ >= 0; }

void File::Close() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
}

namespace {

FileStatus StatusFromStat(const struct stat& info) {
    FileStatus status;
    status.identity.device = static_cast<std::uint64_t>(info.st_dev);
    status.identity.file = static_cast<std::uint64_t>(info.st_ino);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.regular = S_ISREG(info.st_mode);
    return status;
}

}  // namespace

std::optional<FileStatus> File::Status() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return std::nullopt;
    return StatusFromStat(info);
}

// Loops because pread may return less than asked; only the end of the file cuts the result short.
// Asking for 20 bytes at offset 500 of a 512-byte file gives 12, then 0, and returns 12.
std::optional<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t count = ::pread(descriptor_, into.data() + done, into.size() - done,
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
        const ssize_t count = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) continue;
        // Zero is treated as failure too, as repeating a write that makes no progress could loop
        // forever.
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool File::Append(std::string_view text) {
    // One write call, so lines of different processes never interleave.
    ssize_t count = 0;
    do {
        count = ::write(descriptor_, text.data(), text.size());
    } while (count < 0 && errno == EINTR);
    // A short write is reported, not continued: the rest would be a second write, and another
    // process's line could land in between.
    return count == static_cast<ssize_t>(text.size());
}

bool File::Truncate(std::uint64_t size) { return ::ftruncate(descriptor_, static_cast<off_t>(size)) == 0; }

bool File::SyncData() {
#ifdef __APPLE__
    return ::fsync(descriptor_) == 0;
#else
    // Flushes the data and the file size needed to read it back, but may leave out times and other
    // metadata.
    return ::fdatasync(descriptor_) == 0;
#endif
}

// The lock belongs to the open file, not to the process, so two StateFolders opened in one process
// exclude each other. Locking again through the same descriptor succeeds at once, and the first
// Unlock then ends both. A wait broken by a signal is resumed.
bool File::LockExclusive() {
    int outcome = 0;
    do {
        outcome = ::flock(descriptor_, LOCK_EX);
    } while (outcome != 0 && errno == EINTR);
    return outcome == 0;
}

void File::Unlock() { ::flock(descriptor_, LOCK_UN); }

std::optional<FileStatus> StatusOfPath(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows links, as open does, so the identity found here matches that of the descriptor
    // opened through the same path.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return StatusFromStat(info);
}

// A rename is recorded in the folder, so without this a crash could bring the old file back.
// Failure is ignored, since readers already see the new file.
void SyncFolder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

// remove sets no error for a file that does not exist, so a missing file counts as success, as in
// the Windows half.
bool RemoveFile(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void SleepForMilliseconds(std::uint32_t milliseconds) {
    // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
    // 500'000'000 ns. When a signal interrupts it, nanosleep stores the remaining time in left, so
    // the loop sleeps only what is still due.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so it cannot turn into an empty path.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> UserStateBase() {
    // A relative XDG_STATE_HOME is invalid and ignored.
    if (auto state_home = PathFromEnvironment("XDG_STATE_HOME"); state_home && state_home->is_absolute()) {
        return state_home;
    }
    std::optional<std::filesystem::path> home = PathFromEnvironment("HOME");
    if (!home) {
        // Used when HOME is unset or empty. The entry lies in storage that a later lookup may
        // overwrite, so its folder is copied into a path at once.
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            home = std::filesystem::path(entry->pw_dir);
        }
    }
    if (!home) return std::nullopt;
    return *home / ".local" / "state";
}

#endif

}  // namespace avr309emu::platform
