// The station log's folder as the writer uses it: made when missing, its
// lock held around every append, its month files opened only when they are
// regular files of one name (never through a link), every append and every
// new file on stable storage before the call returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::station_log::writer {

// What could not be done: the path (escaped) and the system's reason.
class FolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A path as a message shows it: UTF-8, escaped.
std::string ShownPath(const std::filesystem::path& path);

// Which file a name stands for, and its length: another writer's append or
// a cut changes it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Held while it lives. The lock file also names, a line each, the month
// files writers began: its length changes when one is begun, so that a
// writer notices another's new month file without listing the folder.
class FolderLock {
public:
    virtual ~FolderLock() = default;
    // The lock file's length; nullopt when it cannot be examined.
    virtual std::optional<std::uint64_t> Length() const = 0;
    // Adds the month file's name; false when it cannot be written.
    virtual bool Began(std::string_view monthFile) = 0;
};

inline constexpr std::string_view kLockFileName = "station-log.lock";

// Every call throws FolderError when it cannot do what it says.
class LogFolder {
public:
    explicit LogFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& Path() const { return folder_; }
    // Makes the folder and its missing parents, private to the user (0700):
    // a folder several operators share is made by the site's administrator
    // with the group and mode the site wants, and is never changed here.
    void Prepare() const;
    // Waits for the folder's lock file (made when missing).
    std::unique_ptr<FolderLock> Lock() const;
    // The names in the folder, in no order; none when it cannot be listed.
    std::vector<std::string> Names() const;
    // nullopt when no file has the name; refuses anything but a regular file.
    std::optional<FileIdentity> Identify(const std::string& name) const;
    // The file's bytes from offset to its end.
    std::string ReadFrom(const std::string& name, std::uint64_t offset) const;
    // At most `count` of its bytes from offset: fewer at its end.
    std::string ReadPart(const std::string& name, std::uint64_t offset, std::size_t count) const;
    // Appends the bytes with one write loop and syncs them; on failure cuts
    // the file back to its length before, where it can.
    void Append(const std::string& name, std::string_view bytes) const;
    // Creates the file (never over one that exists) holding `first`, syncs it
    // and the folder, so that its name survives a power cut.
    void Create(const std::string& name, std::string_view first) const;
    // Cuts the file to `size` bytes and syncs it.
    void Truncate(const std::string& name, std::uint64_t size) const;

private:
    std::filesystem::path folder_;
};

}  // namespace kestrane::station_log::writer
