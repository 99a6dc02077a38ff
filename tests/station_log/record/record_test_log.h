#pragma once

// A small station log for the tests: three month files of four entries,
// chained as the writer chains them, written to a fresh folder; and ways to
// change them as someone editing the files would.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "tests/support/sample_entries.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::station_log::record::testing {

using kestrane::testing::ScratchFolder;

struct MonthFile {
    int year = 0;
    int month = 0;
    std::vector<Entry> entries;
    std::string name() const;
};

// An entry of `event` at day and second of the month, its chain left empty.
using kestrane::testing::SampleEntryOn;

// October to December 2026, sequence 1 to 12, chained from the first
// chain. Entry 6 (the second of November) holds a CRLF in its details, so
// that November's lines after it are one further on; others hold commas,
// quotes and UTF-8.
std::vector<MonthFile> ThreeMonths();

// Sets every entry's sequence (from `first`) and chain in order, across files.
void Chain(std::vector<MonthFile>& files, std::uint64_t first = 1);

std::string TextOf(const MonthFile& file);
void WriteLog(const std::filesystem::path& folder, const std::vector<MonthFile>& files);
std::string ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);

}  // namespace kestrane::station_log::record::testing
