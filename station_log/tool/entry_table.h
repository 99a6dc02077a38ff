// The entries as kestrane-log show prints them: one aligned table, the
// details wrapped in their column so that a line keeps to the width.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "station_log/record/log_reader.h"

namespace kestrane::station_log::tool {

inline constexpr std::size_t kTableWidth = 100;

// The local time as recorded, to the second, with its zone (its UTC offset
// when the zone's name is longer than an abbreviation) and "std" or "dst":
// "2026-12-18 23:28:19 CET std", "2026-12-18 23:28:19 +01:00 std".
std::string ShownLocalTime(const record::Entry& entry);

// A header line, then each entry on one line or more; every line ends in
// "\n". Outside text is escaped.
std::string EntryTable(const std::vector<record::PlacedEntry>& entries, std::size_t width = kTableWidth);

}  // namespace kestrane::station_log::tool
