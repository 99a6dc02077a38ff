/*
 * Reads and replaces a file that holds one unsigned 64-bit number. Reading takes the start of the
 * file through the safe-file layer and parses it strictly; writing formats the number with its
 * newline and leaves the replacing to ReplaceAtomically. Failures of either come back as text that
 * names the path concerned.
 */
#include "os/number_file.h"

#include <charconv>

#include "common/path_text.h"
#include "os/safe_file.h"

namespace kestrane::os {
namespace {

std::string Failed(const std::filesystem::path& file, std::string_view what, const std::string& reason) {
    return common::ShownPath(file) + ": " + std::string(what) + ": " + reason;
}

std::string WhyNotOpened(const File& file) {
    if (file.Problem() == OpenProblem::kNotRegular) {
        return "it is not a regular file (" + KindName(file.RefusedKind()) + ")";
    }
    return file.Failure();
}

// Digits, then a newline and nothing more.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
    // The newline proves that the number is whole: "12" left over from a cut "123\n" is refused,
    // not read as 12.
    if (text.size() < 2 || text.back() != '\n') return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size() - 1;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Parsing stops at the first character that is not a digit, so "12x\n" ends short of the
    // newline and is refused. A minus sign or a value above 64 bits gives an error.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

NumberRead ReadNumberFile(const std::filesystem::path& file, std::string_view noun) {
    const File opened = File::Open(file, OpenMode::kRead);
    if (!opened.IsOpen()) {
        // A missing file is no problem: value and problem are both empty, and the caller decides
        // what that means.
        if (opened.Problem() == OpenProblem::kMissing) return {};
        return {std::nullopt, Failed(file, "cannot be opened", WhyNotOpened(opened))};
    }
    // The largest value has 20 digits, so 21 bytes hold any number that ReplaceNumberFile writes.
    char text[32];
    const auto got = opened.ReadAt(0, {reinterpret_cast<std::uint8_t*>(text), sizeof text});
    if (!got) return {std::nullopt, Failed(file, "cannot be read", LastFailure())};
    const std::optional<std::uint64_t> value = NumberOf(std::string_view(text, *got));
    if (!value) return {std::nullopt, common::ShownPath(file) + ": does not hold " + std::string(noun), true};
    return {value, {}};
}

std::string ReplaceNumberFile(const std::filesystem::path& file, std::uint64_t value, std::uint32_t permissions) {
    const std::string text = std::to_string(value) + "\n";
    const Replacement replacement = ReplaceAtomically(file, BytesOf(text), permissions);
    switch (replacement.failedAt) {
        case ReplaceStep::kDone: return {};
        case ReplaceStep::kCreate:
            // Creating and writing concern the temporary, so these messages name its path and not
            // the file's.
            return Failed(replacement.temporary, "cannot be created", WhyNotOpened(replacement.refused));
        case ReplaceStep::kWrite: return Failed(replacement.temporary, "cannot be written", replacement.reason);
        case ReplaceStep::kRename: return Failed(file, "cannot be replaced", replacement.reason);
        case ReplaceStep::kSyncFolder: break;
    }
    return Failed(file.parent_path(), "cannot be synced", replacement.reason);
}

}  // namespace kestrane::os
