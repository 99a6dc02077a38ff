// Boundaries are tried from the end backwards: the text after one must read
// as whole entries, the last chaining to the one before it, up to the end of
// the file or to a record the file ends inside. A boundary inside a quoted
// field (a note of several lines) does not: what follows it reads with its
// quotes turned about, and the chain of the last record, over its fields as
// written, does not hold.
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

// The text's end when it is whole entries, the last chaining to the one
// before it, and perhaps a torn record; its offset within the text.
std::optional<MonthEnd> ChainedEnd(std::string_view text) {
    const record::CsvText csv = record::ParseCsv(text, record::LineEnds::kCrlfOrLf);
    if (csv.records.size() < 2) return std::nullopt;
    std::vector<record::Entry> entries;
    for (const record::CsvRecordText& found : csv.records) {
        if (found.fault) return std::nullopt;
        std::optional<record::Entry> entry = record::ParseEntry(found.fields);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    const record::Entry& last = entries.back();
    if (last.chain != record::ChainValue(entries[entries.size() - 2].chain, last)) return std::nullopt;
    MonthEnd end{last, std::nullopt};
    if (csv.torn) end.torn = TornEnd{csv.torn->offset, 0};
    return end;
}

// The line an offset of the file is on: its line ends before it, counted.
int LineAt(const LogFolder& folder, const std::string& name, std::uint64_t offset) {
    constexpr std::size_t kCountPart = 1 << 20;
    std::uint64_t lineEnds = 0;
    for (std::uint64_t at = 0; at < offset;) {
        const std::string part =
            folder.ReadPart(name, at, static_cast<std::size_t>(std::min<std::uint64_t>(kCountPart, offset - at)));
        if (part.empty()) break;
        const std::string_view text(part);
        for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', end + 1))
            ++lineEnds;
        at += part.size();
    }
    return static_cast<int>(lineEnds + 1);
}

}  // namespace

std::optional<MonthEnd> ReadMonthEnd(const LogFolder& folder, const std::string& name, std::uint64_t size,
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
        for (std::size_t end = text.size(); end > 0;) {
            end = text.rfind('\n', end - 1);
            if (end == std::string::npos) break;
            const std::size_t distance = text.size() - end - 1;
            if (distance <= farthestTried) continue;
            farthestTried = distance;
            parsed += distance;
            if (parsed > bounds.mostParsed) return std::nullopt;
            std::optional<MonthEnd> found = ChainedEnd(std::string_view(text).substr(end + 1));
            if (!found) continue;
            if (found->torn) {
                found->torn->offset += from + end + 1;
                found->torn->line = LineAt(folder, name, found->torn->offset);
            }
            return found;
        }
        if (from == nearestStart || part >= bounds.furthest) return std::nullopt;
    }
}

}  // namespace kestrane::station_log::writer
