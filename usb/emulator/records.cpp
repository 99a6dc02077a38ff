/*
 * Writes, rotates, reads back and clears line-based record files. An append goes through a file
 * kept open between calls; once the size reaches the limit, that file is let go and renamed over
 * the older one, and the next append starts afresh. Reading takes only the end of a file, which
 * ParseSerialRecord can then split into time and byte pairs. Failures travel as ready-made
 * messages, most of them built by DescribeFailure with advice that fits the cause.
 */
#include "usb/emulator/records.h"

#include <algorithm>
#include <utility>

#include "common/numbers.h"
#include "os/user_folders.h"
#include "usb/emulator/settings.h"

namespace kestrane::usb::emulator {

RecordLimits RecordLimits::FromEnvironment() {
    RecordLimits limits;
    if (const auto text = os::PathFromEnvironment("AVR309_EMULATOR_RECORD_LIMIT")) {
        // Zero or text that is not a number leaves the defaults of 4 MiB and 1 MiB in place.
        if (const auto limit = common::ParseDecimal(text->string()); limit && *limit > 0) {
            limits.calls = *limit;
            limits.serial = *limit;
        }
    }
    return limits;
}

std::string FormatSerialLine(std::uint64_t nanoseconds, std::uint8_t byte) {
    return std::to_string(nanoseconds) + ' ' + std::to_string(byte) + '\n';
}

std::vector<SerialByteRecord> ParseSerialRecord(std::string_view text) {
    std::vector<SerialByteRecord> records;
    // Text after the last newline is never parsed, as it may be a line still being written. From
    // "12 65\n7\n9 1" only the pair 12 and 65 comes out: the 7 has no space and the last line no
    // newline.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const auto nanoseconds = common::ParseDecimal(line.substr(0, space));
        const auto byte = common::ParseByte(line.substr(space + 1));
        if (nanoseconds && byte) records.push_back({*nanoseconds, *byte});
    }
    return records;
}

std::string DescribeFailure(std::string_view doing, const std::filesystem::path& path, const os::File& file) {
    std::string message = "cannot " + std::string(doing) + " " + path.string() + ": " + file.Failure();
    // Other reasons, such as a full disk, get no advice after the system's text.
    if (file.Problem() == os::OpenProblem::kNotRegular) {
        message += path.filename() == "eeprom.bin"
                       ? "; put the module's 512-byte file there, or 'avr309-emulator reset' makes an erased one"
                       : "; 'avr309-emulator repair' puts a fresh file in its place";
    } else if (file.Problem() == os::OpenProblem::kDenied) {
        message += "; give it back read and write permission (chmod u+rw " + path.string() + ")";
    }
    return message;
}

std::optional<std::string> ReadRecordTail(const std::filesystem::path& path, std::uint64_t longest,
                                          std::string& failure) {
    // Only a name that cannot be examined reads as empty. A link or a directory passes this test
    // and is then refused by the open, so it is reported rather than taken for an empty record.
    if (!os::StatusOfPath(path)) return std::string();
    const os::File file = os::File::Open(path, os::OpenMode::kRead);
    if (!file.IsOpen()) {
        failure = DescribeFailure("read", path, file);
        return std::nullopt;
    }
    const std::uint64_t size = file.SizeWhenOpened();
    // The comparison keeps the unsigned subtraction from wrapping. With a longest of 8 MiB, a 9
    // MiB file is read from 1 MiB on and a 3 MiB file from 0.
    const std::uint64_t start = size > longest ? size - longest : 0;
    std::string text(static_cast<std::size_t>(size - start), '\0');
    const std::optional<std::size_t> count =
        file.ReadAt(start, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    if (!count) {
        failure = "cannot read " + path.string() + ": " + os::LastFailure();
        return std::nullopt;
    }
    // The file may have shrunk since it was opened; this drops the zero filler that was not
    // overwritten.
    text.resize(*count);
    // A line cut by the start is not a line.
    if (start > 0) text.erase(0, std::min(text.size(), text.find('\n') + 1));
    return text;
}

// file_ is built from path_, as the parameter has been moved from by then. This relies on path_
// being declared before file_.
RotatingRecord::RotatingRecord(std::filesystem::path path, std::filesystem::path olderPath, std::uint64_t limit)
    : path_(std::move(path)), olderPath_(std::move(olderPath)), limit_(limit), file_(path_, os::OpenMode::kAppend) {}

bool RotatingRecord::Append(std::string_view line, std::string& failure) {
    // A look at the name tells the size; a trusted file is asked for it.
    const bool sizeLookedAt = !file_.Trusted();
    // Reaching the file may change whether it is trusted, so that was noted beforehand.
    os::File* file = file_.Reach();
    if (file == nullptr) {
        failure = DescribeFailure("write", path_, file_.Refused());
        return false;
    }
    if (!file->Append(line)) {
        failure = "cannot write " + path_.string() + ": " + os::LastFailure();
        return false;
    }
    // Only one process appends at a time, under the folder's lock.
    std::uint64_t size = file_.Size() + line.size();
    // Asked after the write, so this size already includes the line; if it cannot be had, the sum
    // above stands.
    if (!sizeLookedAt) {
        if (const std::optional<os::FileIdentity> identity = file->Identity()) size = identity->size;
    }
    // The line that reaches the limit moves along with the file. With a limit of 100, a 90-byte
    // record and a 15-byte line make 105, and all 105 bytes go to olderPath_.
    if (size < limit_) return true;
    // An open file follows its contents through a rename, so keeping it would send later lines to
    // the older file.
    file_.Forget();
    // The rename replaces whatever olderPath_ names, a link included, and
    // never reaches what a link points to.
    if (os::RenameOver(path_, olderPath_)) return true;
    // The line itself is already written when this fails.
    failure = "cannot move " + path_.string() + " to " + olderPath_.string() + ": " + os::LastFailure();
    return false;
}

bool RotatingRecord::CreateIfMissing(std::string& failure) {
    if (os::StatusOfPath(path_)) return true;
    // Append mode creates without truncating, so lines another process adds in the meantime
    // survive.
    const os::File file = os::File::Open(path_, os::OpenMode::kAppend);
    if (!file.IsOpen()) failure = DescribeFailure("create", path_, file);
    return file.IsOpen();
}

bool RotatingRecord::Clear(std::string& failure) {
    // Without this, later appends could go to the removed file, which no name reaches any more.
    file_.Forget();
    for (const std::filesystem::path& path : {olderPath_, path_}) {
        if (!os::RemoveFile(path)) {
            failure = "cannot remove " + path.string() + ": " + os::LastFailure();
            return false;
        }
    }
    return CreateIfMissing(failure);
}

}  // namespace kestrane::usb::emulator
