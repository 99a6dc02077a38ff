// Torn records' copies on the system's file layer (os/safe_file.h): opened
// only as regular files of one name, written and synced before the cut.
#include "station_log/writer/torn_copy.h"

#include <algorithm>
#include <iterator>

#include "os/safe_file.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::writer {
namespace {

namespace fs = std::filesystem;

// Stands between the month file's name and the line number; KeepTornBytes joins names with it and
// PartsOf splits them at it.
constexpr std::string_view kTornPart = ".torn-line-";
constexpr std::string_view kUntold = ".untold";
constexpr std::size_t kCopyPart = 64 * 1024;

// Each failure in these functions leaves as a FolderError reading "path: what was being done: the
// system's reason", so a caller has one type to catch.
[[noreturn]] void Fail(const fs::path& path, std::string_view doing, const std::string& reason) {
    throw FolderError(ShownPath(path) + ": " + std::string(doing) + ": " + reason);
}

os::File OpenOrFail(const fs::path& path, os::OpenMode mode) {
    os::File file = os::File::Open(path, mode, os::kGroupFile);
    if (!file.IsOpen()) Fail(path, "cannot open", file.Failure());
    return file;
}

// A copy left by a writer that ended before its cut is made again.
os::File CreateCopy(const fs::path& path) {
    os::File file = os::File::Open(path, os::OpenMode::kCreateNew, os::kGroupFile);
    if (!file.IsOpen()) {
        const auto left = os::StatusOfPath(path);
        // Only a regular file is taken for a leftover and removed. Anything else under the name
        // stays, and the first open's failure is what gets reported; after a removal it is the
        // second open's.
        if (left && left->regular && os::RemoveFile(path)) {
            file = os::File::Open(path, os::OpenMode::kCreateNew, os::kGroupFile);
        }
    }
    if (!file.IsOpen()) Fail(path, "cannot create", file.Failure());
    return file;
}

// The month file and line an untold copy's name stands for.
std::optional<std::pair<std::string, int>> PartsOf(const std::string& untold) {
    // "station-log-2026-12.csv.torn-line-4.untold" gives "station-log-2026-12.csv" and 4. A copy
    // already told lacks the ending and yields nothing, as does a name whose front is no month
    // file's.
    if (!untold.ends_with(kUntold)) return std::nullopt;
    const std::string told = untold.substr(0, untold.size() - kUntold.size());
    const std::size_t at = told.rfind(kTornPart);
    if (at == std::string::npos || !record::MonthIndexOfName(told.substr(0, at))) return std::nullopt;
    const std::string digits = told.substr(at + kTornPart.size());
    // Nine digits at most, so stoi cannot throw: 999999999 fits a 32-bit int, while ten digits
    // could pass 2147483647.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
        return std::nullopt;
    }
    return std::pair(told.substr(0, at), std::stoi(digits));
}

std::string FirstBytes(const fs::path& path, std::size_t count) {
    const os::File file = OpenOrFail(path, os::OpenMode::kRead);
    std::string bytes(count, '\0');
    const auto read = file.ReadAt(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    if (!read) Fail(path, "cannot read", os::LastFailure());
    // A file shorter than count gives a shorter string, without the zero bytes of the buffer's
    // unread part.
    bytes.resize(*read);
    return bytes;
}

}  // namespace

// Drops the ending by its length without looking at it, so the name must be an untold one.
std::string ToldName(const std::string& untold) { return untold.substr(0, untold.size() - kUntold.size()); }

void KeepTornBytes(const LogFolder& folder, const std::string& name, int line, std::uint64_t offset) {
    const fs::path from = folder.Path() / name;
    const fs::path to = folder.Path() / (name + std::string(kTornPart) + std::to_string(line) + std::string(kUntold));
    // The source is opened first: when that fails, no new copy is made and one left from before is
    // not removed.
    const os::File source = OpenOrFail(from, os::OpenMode::kRead);
    os::File copy = CreateCopy(to);
    std::string part(kCopyPart, '\0');
    // Moves on by what was read, so short reads lose nothing, and ends at a read of zero bytes. A
    // tail of 70000 bytes can go as 65536, then 4464, then 0.
    for (std::uint64_t at = offset;;) {
        const auto read = source.ReadAt(at, {reinterpret_cast<std::uint8_t*>(part.data()), part.size()});
        if (!read) Fail(from, "cannot read", os::LastFailure());
        if (*read == 0) break;
        if (!copy.Append(std::string_view(part).substr(0, *read))) Fail(to, "cannot write", os::LastFailure());
        at += *read;
    }
    if (!copy.Sync()) Fail(to, "cannot sync", os::LastFailure());
    // Syncing the copy covers its bytes; its name lives in the folder, which needs a sync of its
    // own before the record may be cut.
    if (!os::SyncFolder(folder.Path())) Fail(folder.Path(), "cannot sync the folder", os::LastFailure());
}

std::vector<CutRecord> UntoldCopies(const LogFolder& folder, const std::vector<std::string>& names) {
    std::vector<std::string> untold;
    // Names that PartsOf cannot split are dropped here, which is what lets the loop below
    // dereference its result unchecked.
    std::copy_if(names.begin(), names.end(), std::back_inserter(untold),
                 [](const std::string& name) { return PartsOf(name).has_value(); });
    std::sort(untold.begin(), untold.end());
    std::vector<CutRecord> copies;
    for (const std::string& name : untold) {
        const auto [file, line] = *PartsOf(name);
        const auto identity = folder.Identify(name);
        if (!identity) continue;
        const std::string excerpt = FirstBytes(folder.Path() / name, kTornExcerpt);
        // The record's first field, when it is whole, read as a record's would be.
        const auto sequence = record::ReadMonthText(record::HeaderRecord() + excerpt, name).tornSequence;
        // The size is the whole copy's, while the excerpt stops at kTornExcerpt, so the two differ
        // for a long record.
        copies.push_back({file, line, identity->size, name, excerpt, sequence});
    }
    return copies;
}

void MarkTold(const LogFolder& folder, const std::string& untold) {
    const fs::path from = folder.Path() / untold;
    // Until this rename lasts, UntoldCopies goes on finding the copy, so ending before it means
    // the copy is told again rather than forgotten.
    if (!os::RenameOver(from, folder.Path() / ToldName(untold))) Fail(from, "cannot rename", os::LastFailure());
    if (!os::SyncFolder(folder.Path())) Fail(folder.Path(), "cannot sync the folder", os::LastFailure());
}

}  // namespace kestrane::station_log::writer
