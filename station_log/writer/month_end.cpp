// Boundaries are tried from the end backwards: the text after one must read
// as whole entries to the end of the file, the last chaining to the one
// before it. A boundary inside a quoted field (a note of several lines)
// does not: what follows it reads with its quotes turned about, and the
// chain of the last record, over its fields as written, does not hold.
#include "station_log/writer/month_end.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "station_log/record/csv_text.h"
#include "station_log/record/entry_text.h"

namespace kestrane::station_log::writer {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The header row as the whole reading takes it: exactly, after a byte-order
// mark, or ended by LF alone.
bool StartsWithHeader(const LogFolder& folder, const std::string& name) {
    const std::string header = record::HeaderRecord();
    const std::string line = header.substr(0, header.size() - 2) + "\n";
    std::string start = folder.ReadPart(name, 0, header.size() + kByteOrderMark.size());
    if (start.starts_with(kByteOrderMark)) start.erase(0, kByteOrderMark.size());
    return start.starts_with(header) || start.starts_with(line);
}

// The last entry of the text when the text is whole entries only and the
// last chains to the one before it.
std::optional<record::Entry> ChainedLast(std::string_view text) {
    const record::CsvText csv = record::ParseCsv(text, record::LineEnds::kCrlfOrLf);
    if (csv.torn || csv.records.size() < 2) return std::nullopt;
    std::vector<record::Entry> entries;
    for (const record::CsvRecordText& found : csv.records) {
        if (found.fault) return std::nullopt;
        std::optional<record::Entry> entry = record::ParseEntry(found.fields);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    const record::Entry& last = entries.back();
    if (last.chain != record::ChainValue(entries[entries.size() - 2].chain, last)) return std::nullopt;
    return last;
}

}  // namespace

std::optional<record::Entry> LastEntryFromEnd(const LogFolder& folder, const std::string& name, std::uint64_t size,
                                              const EndBounds& bounds) {
    if (size < bounds.readWholeBelow || !StartsWithHeader(folder, name)) return std::nullopt;
    // No boundary is looked for inside the header row.
    const std::uint64_t nearestStart = record::HeaderRecord().size() + kByteOrderMark.size();
    if (size <= nearestStart) return std::nullopt;
    std::size_t parsed = 0;
    std::size_t farthestTried = 0;  // from the end, of the boundaries tried
    for (std::size_t part = bounds.firstPart;; part *= 2) {
        const std::uint64_t from = size - std::min<std::uint64_t>(part, size - nearestStart);
        const std::string text = folder.ReadPart(name, from, static_cast<std::size_t>(size - from));
        // A last record without its line end is torn: the whole reading cuts it.
        if (text.empty() || text.back() != '\n') return std::nullopt;
        for (std::size_t end = text.size() - 1; end > 0;) {
            end = text.rfind('\n', end - 1);
            if (end == std::string::npos) break;
            const std::size_t distance = text.size() - end - 1;
            if (distance <= farthestTried) continue;
            farthestTried = distance;
            parsed += distance;
            if (parsed > bounds.mostParsed) return std::nullopt;
            if (auto last = ChainedLast(std::string_view(text).substr(end + 1))) return last;
        }
        if (from == nearestStart || part >= bounds.furthest) return std::nullopt;
    }
}

}  // namespace kestrane::station_log::writer
