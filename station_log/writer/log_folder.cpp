// The log folder on the system's file layer (os/safe_file.h): the lock
// file's lock, month files opened only as regular files of one name, appends
// and new files made durable before a call returns.
#include "station_log/writer/log_folder.h"

#include <span>
#include <system_error>

#include "common/escaped_text.h"
#include "common/path_text.h"
#include "os/safe_file.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::writer {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const fs::path& path, std::string_view doing, const std::string& reason) {
    throw FolderError(ShownPath(path) + ": " + std::string(doing) + ": " + reason);
}

// The reason is taken as this is called, before the message is put together, so it must be called
// straight after the step that failed.
[[noreturn]] void Fail(const fs::path& path, std::string_view doing) { Fail(path, doing, os::LastFailure()); }

// Called once an open was turned down as not regular. A link gets a message of its own; any other
// kind is named in the message.
[[noreturn]] void Refuse(const fs::path& path, const os::File& file) {
    const os::PathKind kind = file.RefusedKind();
    if (kind == os::PathKind::kSymbolicLink) {
        throw FolderError(ShownPath(path) + " is a symbolic link; the station log refuses it");
    }
    throw FolderError(ShownPath(path) + " is not a regular file (" + os::KindName(kind) +
                      "); the station log refuses it");
}

// nullopt only when the file is missing and that was allowed.
std::optional<os::File> OpenRegular(const fs::path& path, os::OpenMode mode, bool mayBeMissing = false) {
    // Without mayBeMissing the result holds a file whenever this returns, which is why callers use
    // it without a test. A missing file that was not allowed falls through to the last Fail.
    os::File file = os::File::Open(path, mode, os::kGroupFile);
    if (file.IsOpen()) return file;
    if (file.Problem() == os::OpenProblem::kMissing && mayBeMissing) return std::nullopt;
    if (file.Problem() == os::OpenProblem::kNotRegular) Refuse(path, file);
    Fail(path, "cannot open", file.Failure());
}

// Asks the open file, not the name, so the answer stays about the file in hand even when the name
// has since been given to another. The path serves only the message.
FileIdentity IdentityOf(const fs::path& path, const os::File& file) {
    const auto identity = file.Identity();
    if (!identity) Fail(path, "cannot read its status");
    return {identity->device, identity->file, identity->size};
}

class LockHold : public FolderLock {
public:
    // The file must be locked already: Lock does that, and checks the name, before it hands the
    // file over.
    explicit LockHold(os::File&& file) : file_(std::move(file)) {}

    std::optional<std::uint64_t> Length() const override {
        const auto identity = file_.Identity();
        return identity ? std::optional(identity->size) : std::nullopt;
    }

    // Writes at the present end, so the names already there stay. At a length of 20, a name of 11
    // bytes puts 12 bytes at offset 20 and the length becomes 32. Two writers would pick the same
    // offset without the lock. False can also follow a line that was written but not synced, so
    // the length has to be read again either way.
    bool Began(std::string_view monthFile) override {
        const auto length = Length();
        const std::string line = std::string(monthFile) + "\n";
        return length && file_.WriteAt(*length, os::BytesOf(line)) && file_.SyncData();
    }

private:
    os::File file_;  // closing it lets the lock go
};

}  // namespace

std::string ShownPath(const std::filesystem::path& path) { return common::ShownPath(path); }

// A relative path is refused because it would mean another folder whenever the working directory
// changed. The failure names the path where the making stopped, which may be a parent of the
// folder.
void LogFolder::Prepare() const {
    if (!folder_.is_absolute()) {
        throw FolderError("the station log's folder \"" + ShownPath(folder_) + "\" is not an absolute path");
    }
    if (const auto failure = os::MakeFolders(folder_)) {
        if (failure->notAFolder) throw FolderError(ShownPath(failure->at) + " is not a folder");
        Fail(failure->at, "cannot make the folder", failure->reason);
    }
}

std::unique_ptr<FolderLock> LogFolder::Lock() const {
    const fs::path path = folder_ / kLockFileName;
    // Each pass opens the file anew. A pass that ends without returning destroys its file, which
    // lets go of the lock on the file that lost its name.
    for (;;) {
        std::optional<os::File> file = OpenRegular(path, os::OpenMode::kReadWrite);
        if (!file->LockExclusive()) Fail(path, "cannot lock");
        // The lock file may have been removed (with its folder) and made anew
        // while this one waited: then it guards nothing and is taken again.
        const FileIdentity held = IdentityOf(path, *file);
        // A name that is missing now is no error here: it only means another pass.
        const std::optional<os::File> named = OpenRegular(path, os::OpenMode::kRead, true);
        if (named) {
            const FileIdentity now = IdentityOf(path, *named);
            // Size is left out, as it does not tell which file this is. The move carries the lock
            // into the returned object, which holds it until it is destroyed.
            if (now.device == held.device && now.file == held.file) return std::make_unique<LockHold>(std::move(*file));
        }
    }
}

std::vector<std::string> LogFolder::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw for a folder that cannot be opened: the iterator equals
    // end at once and the list is empty.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        names.push_back(common::PathText(it->path().filename()));
    }
    return names;
}

// Only a missing file gives nullopt; a link or a folder under the name throws. EntryAppender
// compares the whole identity with the one it kept, so a changed length alone makes it read the
// tail again.
std::optional<FileIdentity> LogFolder::Identify(const std::string& name) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, os::OpenMode::kRead, true);
    if (!file) return std::nullopt;
    return IdentityOf(path, *file);
}

std::string LogFolder::ReadFrom(const std::string& name, std::uint64_t offset) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, os::OpenMode::kRead);
    std::string bytes;
    std::uint8_t buffer[8192];
    for (std::uint64_t at = offset;;) {
        const std::optional<std::size_t> count = file->ReadAt(at, buffer);
        if (!count) Fail(path, "cannot read");
        bytes.append(reinterpret_cast<const char*>(buffer), *count);
        if (*count < sizeof buffer) return bytes;
        at += *count;
    }
}

std::string LogFolder::ReadPart(const std::string& name, std::uint64_t offset, std::size_t count) const {
    const fs::path path = folder_ / name;
    const auto file = OpenRegular(path, os::OpenMode::kRead);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    // A read may give less than was asked for, so the loop goes on until count is reached or a
    // read gives nothing. With 100 bytes asked at offset 950 of a 1000-byte file, got stops at 50.
    while (got < count) {
        const auto into = std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + got, count - got);
        const std::optional<std::size_t> read = file->ReadAt(offset + got, into);
        if (!read) Fail(path, "cannot read");
        if (*read == 0) break;
        got += *read;
    }
    // Drops the zero bytes the string was filled with beyond what was read.
    bytes.resize(got);
    return bytes;
}

// Call it with the folder's lock held: the cut after a failure goes back to the length measured
// here, and would take off whatever another writer had added since.
void LogFolder::Append(const std::string& name, std::string_view bytes) const {
    const fs::path path = folder_ / name;
    auto file = OpenRegular(path, os::OpenMode::kAppendExisting);
    const std::uint64_t before = IdentityOf(path, *file).size;
    try {
        if (!file->Append(bytes)) Fail(path, "cannot write");
        if (!file->SyncData()) Fail(path, "cannot sync");
    } catch (const FolderError&) {
        // Leaves no unfinished record behind when the file system lets it.
        if (file->Truncate(before)) file->SyncData();
        // The caller gets the first failure, whose message was made before the cut; whether the
        // cut worked is not told.
        throw;
    }
}

void LogFolder::Create(const std::string& name, std::string_view first) const {
    const fs::path path = folder_ / name;
    // The open stays outside the try: when the name is already taken this throws at once, and the
    // removal below cannot reach a file that this call did not make.
    os::File file = os::File::Open(path, os::OpenMode::kCreateNew, os::kGroupFile);
    if (!file.IsOpen()) Fail(path, "cannot create", file.Failure());
    try {
        if (!file.Append(first)) Fail(path, "cannot write");
        if (!file.Sync()) Fail(path, "cannot sync");
        if (!os::SyncFolder(folder_)) Fail(folder_, "cannot sync the folder");
    } catch (const FolderError&) {
        // Closed before the removal, since some systems do not remove a file that is still open.
        file.Close();
        os::RemoveFile(path);
        throw;
    }
}

// A throw from the sync comes after the cut, so the file may already be shorter when the caller
// hears of it.
void LogFolder::Truncate(const std::string& name, std::uint64_t size) const {
    const fs::path path = folder_ / name;
    auto file = OpenRegular(path, os::OpenMode::kUpdate);
    if (!file->Truncate(size)) Fail(path, "cannot cut");
    if (!file->SyncData()) Fail(path, "cannot sync");
}

}  // namespace kestrane::station_log::writer
