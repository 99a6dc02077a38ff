/*
 * Keeps a number beside the log, replacing its file only when a higher one comes.
 */
#include "station_log/record/published_mark.h"

#include <mutex>
#include <utility>

#include "os/number_file.h"
#include "os/safe_file.h"

namespace kestrane::station_log::record {
namespace {

std::filesystem::path MarkFile(const std::filesystem::path& logFolder) { return logFolder / kPublishedMarkName; }

}  // namespace

PublishedMark ReadPublishedMark(const std::filesystem::path& logFolder) {
    os::NumberRead read = os::ReadNumberFile(MarkFile(logFolder), "a sequence");
    return {read.value, std::move(read.problem)};
}

std::string RaisePublishedMark(const std::filesystem::path& logFolder, std::uint64_t sequence) {
    static std::mutex raising;
    // Held from the read through the write: otherwise a raiser to 41 that had read 40 could
    // overwrite a 45 written meanwhile.
    const std::lock_guard turn(raising);
    const PublishedMark now = ReadPublishedMark(logFolder);
    // An equal or lower sequence counts as success.
    if (now.sequence && *now.sequence >= sequence) return {};
    return os::ReplaceNumberFile(MarkFile(logFolder), sequence, os::kGroupFile);
}

}  // namespace kestrane::station_log::record
