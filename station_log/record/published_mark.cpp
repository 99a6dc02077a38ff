#include "station_log/record/published_mark.h"

#include <charconv>
#include <mutex>

#include "common/path_text.h"
#include "os/safe_file.h"

namespace kestrane::station_log::record {
namespace {

std::filesystem::path MarkFile(const std::filesystem::path& logFolder) { return logFolder / kPublishedMarkName; }

std::string Failed(const std::filesystem::path& file, std::string_view what, const std::string& reason) {
    return common::ShownPath(file) + ": " + std::string(what) + ": " + reason;
}

std::string WhyNotOpened(const os::File& file) {
    if (file.Problem() == os::OpenProblem::kNotRegular) {
        return "it is not a regular file (" + os::KindName(file.RefusedKind()) + ")";
    }
    return file.Failure();
}

// Digits as the mark is written: no sign, no leading zero, then a newline.
std::optional<std::uint64_t> MarkValue(std::string_view text) {
    if (text.size() < 2 || text.back() != '\n' || (text[0] == '0' && text.size() > 2)) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size() - 1;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

PublishedMark ReadPublishedMark(const std::filesystem::path& logFolder) {
    const auto file = MarkFile(logFolder);
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (!opened.IsOpen()) {
        if (opened.Problem() == os::OpenProblem::kMissing) return {};
        return {std::nullopt, Failed(file, "cannot be opened", WhyNotOpened(opened))};
    }
    char text[32];
    const auto got = opened.ReadAt(0, {reinterpret_cast<std::uint8_t*>(text), sizeof text});
    if (!got) return {std::nullopt, Failed(file, "cannot be read", os::LastFailure())};
    const std::optional<std::uint64_t> value = MarkValue(std::string_view(text, *got));
    if (!value) return {std::nullopt, common::ShownPath(file) + ": does not hold a sequence"};
    return {value, {}};
}

std::string RaisePublishedMark(const std::filesystem::path& logFolder, std::uint64_t sequence) {
    static std::mutex raising;
    const std::lock_guard turn(raising);
    const PublishedMark now = ReadPublishedMark(logFolder);
    if (now.sequence && *now.sequence >= sequence) return {};
    const auto file = MarkFile(logFolder);
    const std::string text = std::to_string(sequence) + "\n";
    const os::Replacement replacement = os::ReplaceAtomically(file, os::BytesOf(text), os::kGroupFile);
    switch (replacement.failedAt) {
        case os::ReplaceStep::kDone: return {};
        case os::ReplaceStep::kCreate:
            return Failed(replacement.temporary, "cannot be created", WhyNotOpened(replacement.refused));
        case os::ReplaceStep::kWrite: return Failed(replacement.temporary, "cannot be written", replacement.reason);
        case os::ReplaceStep::kRename: return Failed(file, "cannot be replaced", replacement.reason);
        case os::ReplaceStep::kSyncFolder: break;
    }
    return Failed(logFolder, "cannot be synced", replacement.reason);
}

}  // namespace kestrane::station_log::record
