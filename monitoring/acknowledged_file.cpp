/*
 * Keeps one number in a file in the log folder, the last acknowledged sequence, and hands back
 * problems as text for the caller to report.
 */
#include "monitoring/acknowledged_file.h"

#include <utility>

#include "os/number_file.h"
#include "os/safe_file.h"

namespace kestrane::monitoring {
namespace {

constexpr const char* kFileName = "monitoring-acknowledged";

}  // namespace

std::filesystem::path AcknowledgedFile(const std::filesystem::path& logFolder) { return logFolder / kFileName; }

ReadSequence ReadAcknowledged(const std::filesystem::path& logFolder) {
    os::NumberRead read = os::ReadNumberFile(AcknowledgedFile(logFolder), "a sequence");
    // With a problem and no value, the session restarts from 0; a missing file has no problem
    // text, and there publish-from decides.
    if (read.notANumber) read.problem += "; the outbox starts again";
    return {read.value, std::move(read.problem)};
}

std::string WriteAcknowledged(const std::filesystem::path& logFolder, std::uint64_t sequence) {
    return os::ReplaceNumberFile(AcknowledgedFile(logFolder), sequence, os::kPrivateFile);
}

}  // namespace kestrane::monitoring
