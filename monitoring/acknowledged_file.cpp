#include "monitoring/acknowledged_file.h"

#include <charconv>

#include "common/escaped_text.h"
#include "os/safe_file.h"

namespace kestrane::monitoring {
namespace {

constexpr const char* kFileName = "monitoring-acknowledged";

std::string Shown(const std::filesystem::path& file) { return common::ShownValue(file.string()); }

std::string Failed(const std::filesystem::path& file, std::string_view what, const std::string& reason) {
    return Shown(file) + ": " + std::string(what) + ": " + reason;
}

// The system's reason, or what stands in the file's place.
std::string WhyNotOpened(const os::File& file) {
    if (file.Problem() == os::OpenProblem::kNotRegular)
        return "is not a regular file (" + os::KindName(file.RefusedKind()) + ")";
    return file.Failure();
}

}  // namespace

std::filesystem::path AcknowledgedFile(const std::filesystem::path& logFolder) { return logFolder / kFileName; }

ReadSequence ReadAcknowledged(const std::filesystem::path& logFolder) {
    const auto file = AcknowledgedFile(logFolder);
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (!opened.IsOpen()) {
        if (opened.Problem() == os::OpenProblem::kMissing) return {};
        return {std::nullopt, Failed(file, "cannot be opened", WhyNotOpened(opened))};
    }
    char text[32];
    const auto got = opened.ReadAt(0, {reinterpret_cast<std::uint8_t*>(text), sizeof text});
    if (!got) return {std::nullopt, Failed(file, "cannot be read", os::LastFailure())};
    std::uint64_t sequence = 0;
    const std::size_t size = *got;
    const auto [end, error] = std::from_chars(text, text + size, sequence);
    if (error != std::errc{} || end == text || end + 1 != text + size || *end != '\n') {
        return {std::nullopt, Shown(file) + ": does not hold a sequence; the outbox starts again"};
    }
    return {sequence, {}};
}

std::string WriteAcknowledged(const std::filesystem::path& logFolder, std::uint64_t sequence) {
    const auto file = AcknowledgedFile(logFolder);
    const std::string text = std::to_string(sequence) + "\n";
    const os::Replacement replacement = os::ReplaceAtomically(file, os::BytesOf(text), os::kPrivateFile);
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

}  // namespace kestrane::monitoring
