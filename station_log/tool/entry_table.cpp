#include "station_log/tool/entry_table.h"

#include <algorithm>
#include <array>

#include "common/escaped_text.h"
#include "os/console.h"

namespace kestrane::station_log::tool {
namespace {

using common::Escaped;

constexpr std::size_t kGap = 2;
constexpr std::size_t kNarrowestDetails = 24;
constexpr std::size_t kNarrowestTable = 24;
constexpr std::size_t kNarrowestIndented = 8;
constexpr std::size_t kLongestZone = 6;

std::string Padded(const std::string& text, std::size_t width, bool right = false) {
    const std::string fill(width > common::CharacterCount(text) ? width - common::CharacterCount(text) : 0, ' ');
    return right ? fill + text : text + fill;
}

struct Row {
    std::array<std::string, 5> cells;  // sequence, local time, event, details, bytes
};

using Widths = std::array<std::size_t, 5>;

std::string TrimmedEnd(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// "bytes 147 131 82", for a table whose bytes stand below the details.
std::string BytesBelow(const Row& row) { return row.cells[4].empty() ? std::string() : "bytes " + row.cells[4]; }

// The lines of a row's details column: the details wrapped, and below them
// the bytes when they have no column of their own.
std::vector<std::string> DetailsColumn(const Row& row, std::size_t width, bool bytesBelow) {
    std::vector<std::string> lines;
    if (!row.cells[3].empty() || !bytesBelow) lines = common::WrappedLines(row.cells[3], width);
    if (bytesBelow && !row.cells[4].empty()) {
        for (std::string& line : common::WrappedLines(BytesBelow(row), width)) lines.push_back(std::move(line));
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// Each entry on one line or more, in aligned columns; the details wrapped
// in theirs.
std::string Columns(std::vector<Row> rows, const Widths& widths, std::size_t detailsWidth, bool bytesBelow) {
    if (bytesBelow) {
        rows.front().cells[3] = "details, bytes";
        rows.front().cells[4].clear();
    }
    const std::string gap(kGap, ' ');
    std::string table;
    for (const Row& row : rows) {
        const std::vector<std::string> details = DetailsColumn(row, detailsWidth, bytesBelow);
        for (std::size_t part = 0; part < details.size(); ++part) {
            std::string line;
            if (part == 0) {
                line = Padded(row.cells[0], widths[0], true) + gap + Padded(row.cells[1], widths[1]) + gap +
                       Padded(row.cells[2], widths[2]) + gap;
            } else {
                line = std::string(widths[0] + widths[1] + widths[2] + 3 * kGap, ' ');
            }
            line += part == 0 && !bytesBelow ? Padded(details[part], detailsWidth) + gap + row.cells[4] : details[part];
            table += TrimmedEnd(std::move(line)) + "\n";
        }
    }
    return table;
}

// text wrapped to the width after its indent (to a few characters at least).
void AddWrapped(std::string& table, const std::string& text, std::size_t indent, std::size_t width) {
    const std::string margin(indent, ' ');
    const std::size_t room = std::max(width > indent ? width - indent : 0, kNarrowestIndented);
    for (const std::string& line : common::WrappedLines(text, room)) table += margin + line + "\n";
}

// An entry's first line, and what does not fit on it below, indented.
void AddHead(std::string& table, const std::string& head, std::size_t indent, std::size_t width) {
    const std::vector<std::string> lines = common::WrappedLines(head, width);
    table += lines.front() + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) AddWrapped(table, lines[i], indent, width);
}

// Too narrow for columns: each entry's sequence, time and event, then its
// details and its bytes below them, indented.
std::string Stacked(std::vector<Row> rows, std::size_t sequenceWidth, std::size_t width) {
    const std::string gap(kGap, ' ');
    const std::size_t indent = sequenceWidth + 2 * kGap;
    rows.front().cells[3] = "details, bytes";
    rows.front().cells[4].clear();
    std::string table;
    for (const Row& row : rows) {
        std::string head = Padded(row.cells[0], sequenceWidth, true) + gap + row.cells[1];
        const std::string withEvent = head + gap + row.cells[2];
        const bool eventBelow = common::CharacterCount(withEvent) > width;
        AddHead(table, eventBelow ? head : withEvent, indent, width);
        if (eventBelow) AddWrapped(table, row.cells[2], indent, width);
        if (!row.cells[3].empty()) AddWrapped(table, row.cells[3], indent, width);
        if (!row.cells[4].empty()) AddWrapped(table, BytesBelow(row), indent, width);
    }
    return table;
}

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
    width = std::max(width, kNarrowestTable);
    std::vector<Row> rows{{{"seq", "local time", "event", "details", "bytes"}}};
    for (const record::PlacedEntry& placed : entries) {
        const record::Entry& entry = placed.entry;
        rows.push_back({{std::to_string(entry.sequence), ShownLocalTime(entry), Escaped(entry.event),
                         Escaped(entry.details), Escaped(entry.bytes)}});
    }
    Widths widths{};
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], common::CharacterCount(row.cells[i]));
        }
    }
    const std::size_t leading = widths[0] + widths[1] + widths[2] + 3 * kGap;
    const std::size_t wanted = std::min(widths[3], kNarrowestDetails);
    const std::size_t bytesColumn = kGap + widths[4];
    if (leading + wanted + bytesColumn <= width) {
        return Columns(rows, widths, std::min(widths[3], width - leading - bytesColumn), false);
    }
    if (leading + kNarrowestDetails <= width) {
        std::size_t widest = widths[3];
        for (const Row& row : rows) widest = std::max(widest, common::CharacterCount(BytesBelow(row)));
        return Columns(rows, widths, std::min(widest, width - leading), true);
    }
    return Stacked(rows, widths[0], width);
}

std::size_t ShownTableWidth() { return os::ConsoleColumns(os::ConsoleStream::kOutput).value_or(kUnknownWidth); }

}  // namespace kestrane::station_log::tool
