// The entries as kestrane-log show prints them, fitted to the console's
// width: one aligned table with the details wrapped in their column; where
// that is too wide, the bytes below the details; where even that is, each
// entry's details and bytes below its time and event.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "station_log/record/log_reader.h"

namespace kestrane::station_log::tool {

inline constexpr std::size_t kTableWidth = 100;
// The width of a table shown where the console's is not known (a pipe, a file).
inline constexpr std::size_t kUnknownWidth = 80;

// The local time as recorded, to the second, with its zone (its UTC offset
// when the zone's name is longer than an abbreviation) and "std" or "dst":
// "2026-12-18 23:28:19 CET std", "2026-12-18 23:28:19 +01:00 std".
std::string ShownLocalTime(const record::Entry& entry);

// One entry's cells as shown: sequence, local time, event, details, bytes.
struct Row {
    std::array<std::string, 5> cells;
};
using Widths = std::array<std::size_t, 5>;

// The widest cell of each column over the entries a table will hold,
// gathered one entry at a time, so a long log is shown without holding it.
class TableShape {
public:
    TableShape();
    void Add(const record::Entry& entry);

private:
    friend class TablePrinter;
    void Add(const Row& row);
    Widths widths_{};
    std::size_t widestBelow_ = 0;  // the details or the bytes below them
};

// A table of that shape fitted to a width: its header, then each entry's lines.
class TablePrinter {
public:
    TablePrinter(const TableShape& shape, std::size_t width);
    std::string Header() const;
    std::string Rows(const record::Entry& entry) const;

private:
    enum class Layout { kColumns, kBytesBelow, kStacked };
    std::string Lines(const Row& row) const;
    std::size_t width_;
    Widths widths_;
    Layout layout_ = Layout::kColumns;
    std::size_t detailsWidth_ = 0;
};

// A header line, then each entry on one line or more; every line ends in
// "\n", and none longer than width (at least 24) where the text can break.
// Outside text is escaped.
std::string EntryTable(const std::vector<record::PlacedEntry>& entries, std::size_t width = kTableWidth);

// The width of standard output's console, else kUnknownWidth.
std::size_t ShownTableWidth();

}  // namespace kestrane::station_log::tool
