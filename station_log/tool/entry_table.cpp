#include "station_log/tool/entry_table.h"

#include <algorithm>
#include <array>

#include "common/escaped_text.h"

namespace kestrane::station_log::tool {
namespace {

using common::Escaped;

constexpr std::size_t kGap = 2;
constexpr std::size_t kNarrowestDetails = 24;
constexpr std::size_t kLongestZone = 6;

std::string Padded(const std::string& text, std::size_t width, bool right = false) {
    const std::string fill(width > common::CharacterCount(text) ? width - common::CharacterCount(text) : 0, ' ');
    return right ? fill + text : text + fill;
}

struct Row {
    std::array<std::string, 5> cells;  // sequence, local time, event, details, bytes
};

}  // namespace

std::string ShownLocalTime(const record::Entry& entry) {
    std::string shown = Escaped(entry.localTime.substr(0, std::min<std::size_t>(entry.localTime.size(), 19)));
    // Windows names its zones in full ("W. Europe Standard Time"): the
    // offset says the same in a column that fits.
    const std::string& zone = entry.zone.size() <= kLongestZone ? entry.zone : entry.utcOffset;
    if (!zone.empty()) shown += " " + Escaped(zone);
    if (entry.daylightSaving == "standard") {
        shown += " std";
    } else if (entry.daylightSaving == "daylight") {
        shown += " dst";
    } else if (!entry.daylightSaving.empty()) {
        shown += " " + Escaped(entry.daylightSaving);
    }
    return shown;
}

std::string EntryTable(const std::vector<record::PlacedEntry>& entries, std::size_t width) {
    std::vector<Row> rows{{{"seq", "local time", "event", "details", "bytes"}}};
    for (const record::PlacedEntry& placed : entries) {
        const record::Entry& entry = placed.entry;
        rows.push_back({{std::to_string(entry.sequence), ShownLocalTime(entry), Escaped(entry.event),
                         Escaped(entry.details), Escaped(entry.bytes)}});
    }
    std::array<std::size_t, 5> widths{};
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], common::CharacterCount(row.cells[i]));
        }
    }
    const std::size_t others = widths[0] + widths[1] + widths[2] + widths[4] + 4 * kGap;
    const std::size_t detailsWidth =
        std::min(widths[3], std::max(kNarrowestDetails, width > others ? width - others : 0));
    const std::string gap(kGap, ' ');
    std::string table;
    for (const Row& row : rows) {
        const std::vector<std::string> details =
            common::WrappedLines(row.cells[3], std::max<std::size_t>(detailsWidth, 1));
        for (std::size_t part = 0; part < details.size(); ++part) {
            std::string line;
            if (part == 0) {
                line = Padded(row.cells[0], widths[0], true) + gap + Padded(row.cells[1], widths[1]) + gap +
                       Padded(row.cells[2], widths[2]) + gap;
            } else {
                line = std::string(widths[0] + widths[1] + widths[2] + 3 * kGap, ' ');
            }
            line += part == 0 ? Padded(details[part], detailsWidth) + gap + row.cells[4] : details[part];
            while (!line.empty() && line.back() == ' ') line.pop_back();
            table += line + "\n";
        }
    }
    return table;
}

}  // namespace kestrane::station_log::tool
