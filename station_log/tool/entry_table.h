// The entries as kestrane-log show prints them, fitted to the console's
// width: one aligned table with the details wrapped in their column; where
// that is too wide, the bytes below the details; where even that is, each
// entry's details and bytes below its time and event.
#pragma once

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

// A header line, then each entry on one line or more; every line ends in
// "\n", and none longer than width (at least 24) where the text can break.
// Outside text is escaped.
std::string EntryTable(const std::vector<record::PlacedEntry>& entries, std::size_t width = kTableWidth);

// The width of standard output's console, else kUnknownWidth.
std::size_t ShownTableWidth();

}  // namespace kestrane::station_log::tool
