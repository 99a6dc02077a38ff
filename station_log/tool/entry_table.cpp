/*
 * Lays entries out as text in two passes: TableShape measures the widest cells, then TablePrinter
 * picks one layout from those widths and prints the header and the rows with it. The shape must
 * have been given the entries before the printer is built, because the printer copies the widths
 * and chooses its layout only once. Both passes make their cells through RowOf, already escaped,
 * so what is measured is what is printed.
 */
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

// The comparison guards an unsigned subtraction, which would wrap to a huge fill for text wider
// than its column. Such text comes back whole, not cut.
std::string Padded(const std::string& text, std::size_t width, bool right = false) {
    const std::string fill(width > common::CharacterCount(text) ? width - common::CharacterCount(text) : 0, ' ');
    return right ? fill + text : text + fill;
}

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
    // An entry with bytes but no details starts straight with its bytes when they stand below,
    // with no blank line above them.
    if (!row.cells[3].empty() || !bytesBelow) lines = common::WrappedLines(row.cells[3], width);
    if (bytesBelow && !row.cells[4].empty()) {
        for (std::string& line : common::WrappedLines(BytesBelow(row), width)) lines.push_back(std::move(line));
    }
    // ColumnsRow prints a line for each element and puts the sequence, time and event on the
    // first, so an empty list would drop the entry from the table.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// A row's lines in aligned columns; the details wrapped in theirs.
std::string ColumnsRow(const Row& row, const Widths& widths, std::size_t detailsWidth, bool bytesBelow) {
    const std::string gap(kGap, ' ');
    std::string lines;
    const std::vector<std::string> details = DetailsColumn(row, detailsWidth, bytesBelow);
    for (std::size_t part = 0; part < details.size(); ++part) {
        std::string line;
        if (part == 0) {
            line = Padded(row.cells[0], widths[0], true) + gap + Padded(row.cells[1], widths[1]) + gap +
                   Padded(row.cells[2], widths[2]) + gap;
        } else {
            // Blanks as wide as the three leading cells and their gaps, so wrapped text stays
            // under the details: widths 3, 27 and 15 give 45 + 6 = 51 spaces.
            line = std::string(widths[0] + widths[1] + widths[2] + 3 * kGap, ' ');
        }
        // The bytes stand on the first line only, so just that line needs its details padded to
        // the full width to keep the bytes column straight.
        line += part == 0 && !bytesBelow ? Padded(details[part], detailsWidth) + gap + row.cells[4] : details[part];
        lines += TrimmedEnd(std::move(line)) + "\n";
    }
    return lines;
}

// text wrapped to the width after its indent (to a few characters at least).
void AddWrapped(std::string& table, const std::string& text, std::size_t indent, std::size_t width) {
    const std::string margin(indent, ' ');
    // An indent past the width counts as no room instead of wrapping below zero. The floor may
    // overrun the width: at width 24 and indent 20, 4 characters remain but 8 are used.
    const std::size_t room = std::max(width > indent ? width - indent : 0, kNarrowestIndented);
    for (const std::string& line : common::WrappedLines(text, room)) table += margin + line + "\n";
}

// An entry's first line, and what does not fit on it below, indented.
void AddHead(std::string& table, const std::string& head, std::size_t indent, std::size_t width) {
    const std::vector<std::string> lines = common::WrappedLines(head, width);
    table += lines.front() + "\n";
    // The overflow is wrapped again because the indent leaves it less room than the first line
    // had.
    for (std::size_t i = 1; i < lines.size(); ++i) AddWrapped(table, lines[i], indent, width);
}

// Too narrow for columns: the entry's sequence, time and event, then its
// details and its bytes below them, indented.
std::string StackedRow(const Row& row, std::size_t sequenceWidth, std::size_t width) {
    const std::string gap(kGap, ' ');
    // One gap deeper than the time: with a sequence width of 3, the time starts after 5 characters
    // and the lines below it after 7.
    const std::size_t indent = sequenceWidth + 2 * kGap;
    std::string lines;
    std::string head = Padded(row.cells[0], sequenceWidth, true) + gap + row.cells[1];
    const std::string withEvent = head + gap + row.cells[2];
    // An event that does not fit beside the time moves below as a whole, so the head line keeps
    // only the sequence and the time.
    const bool eventBelow = common::CharacterCount(withEvent) > width;
    AddHead(lines, eventBelow ? head : withEvent, indent, width);
    if (eventBelow) AddWrapped(lines, row.cells[2], indent, width);
    if (!row.cells[3].empty()) AddWrapped(lines, row.cells[3], indent, width);
    if (!row.cells[4].empty()) AddWrapped(lines, BytesBelow(row), indent, width);
    return lines;
}

const Row kHeaderRow{{"seq", "local time", "event", "details", "bytes"}};

Row RowOf(const record::Entry& entry) {
    return {{std::to_string(entry.sequence), ShownLocalTime(entry), Escaped(entry.event), Escaped(entry.details),
             Escaped(entry.bytes)}};
}

}  // namespace

std::string ShownLocalTime(const record::Entry& entry) {
    // 19 characters reach through the seconds of "2026-12-18 23:28:19"; a shorter text is kept
    // whole.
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

// The header is measured first, so the columns hold their titles even when the entries are
// narrower or there are none.
TableShape::TableShape() { Add(kHeaderRow); }

void TableShape::Add(const record::Entry& entry) { Add(RowOf(entry)); }

void TableShape::Add(const Row& row) {
    for (std::size_t i = 0; i < widths_.size(); ++i)
        widths_[i] = std::max(widths_[i], common::CharacterCount(row.cells[i]));
    // Measured apart from the bytes column because the word in front takes room too: "147 131 82"
    // is 10 wide in its own column but 16 below the details.
    widestBelow_ = std::max(widestBelow_, common::CharacterCount(BytesBelow(row)));
}

TablePrinter::TablePrinter(const TableShape& shape, std::size_t width)
    : width_(std::max(width, kNarrowestTable)), widths_(shape.widths_) {
    const std::size_t leading = widths_[0] + widths_[1] + widths_[2] + 3 * kGap;
    // Short details ask only for their own width, longer ones for 24, since they can wrap.
    const std::size_t wanted = std::min(widths_[3], kNarrowestDetails);
    const std::size_t bytesColumn = kGap + widths_[4];
    // Tries the layouts from widest to narrowest. With 51 leading characters, details up to 80 and
    // bytes up to 10, columns need 51 + 24 + 12 = 87: width 100 gets columns with details wrapped
    // at 37, width 80 puts the bytes below with 29 for both, and width 70 is under 51 + 24 and
    // stacks.
    if (leading + wanted + bytesColumn <= width_) {
        layout_ = Layout::kColumns;
        detailsWidth_ = std::min(widths_[3], width_ - leading - bytesColumn);
    } else if (leading + kNarrowestDetails <= width_) {
        layout_ = Layout::kBytesBelow;
        detailsWidth_ = std::min(std::max(widths_[3], shape.widestBelow_), width_ - leading);
    } else {
        // detailsWidth_ stays 0 here; StackedRow wraps to the whole width instead.
        layout_ = Layout::kStacked;
    }
}

std::string TablePrinter::Lines(const Row& row) const {
    if (layout_ == Layout::kStacked) return StackedRow(row, widths_[0], width_);
    return ColumnsRow(row, widths_, detailsWidth_, layout_ == Layout::kBytesBelow);
}

std::string TablePrinter::Header() const {
    Row header = kHeaderRow;
    // Without a bytes column the details title names both. The bytes cell must be cleared, or the
    // header would get a line of its own reading "bytes bytes".
    if (layout_ != Layout::kColumns) {
        header.cells[3] = "details, bytes";
        header.cells[4].clear();
    }
    return Lines(header);
}

std::string TablePrinter::Rows(const record::Entry& entry) const { return Lines(RowOf(entry)); }

// An empty list still gives the header.
std::string EntryTable(const std::vector<record::PlacedEntry>& entries, std::size_t width) {
    TableShape shape;
    for (const record::PlacedEntry& placed : entries) shape.Add(placed.entry);
    const TablePrinter printer(shape, width);
    std::string table = printer.Header();
    for (const record::PlacedEntry& placed : entries) table += printer.Rows(placed.entry);
    return table;
}

std::size_t ShownTableWidth() { return os::ConsoleColumns(os::ConsoleStream::kOutput).value_or(kUnknownWidth); }

}  // namespace kestrane::station_log::tool
