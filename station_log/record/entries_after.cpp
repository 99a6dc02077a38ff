#include <algorithm>
#include <iterator>

#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record {

std::vector<PlacedEntry> EntriesAfter(const std::filesystem::path& folder, std::uint64_t after) {
    const std::vector<std::filesystem::path> files = MonthFiles(folder);
    // Newest first; each file's entries kept in their order.
    std::vector<std::vector<PlacedEntry>> newestFirst;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        MonthFileText text = ReadMonthFile(*file);
        const bool older = !text.entries.empty() && text.entries.front().entry.sequence <= after + 1;
        std::erase_if(text.entries, [after](const PlacedEntry& placed) { return placed.entry.sequence <= after; });
        newestFirst.push_back(std::move(text.entries));
        if (older) break;  // the files before it hold only entries up to `after`
    }
    std::vector<PlacedEntry> entries;
    for (auto part = newestFirst.rbegin(); part != newestFirst.rend(); ++part) {
        std::move(part->begin(), part->end(), std::back_inserter(entries));
    }
    return entries;
}

}  // namespace kestrane::station_log::record
