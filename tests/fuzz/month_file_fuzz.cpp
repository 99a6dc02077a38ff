// A station-log month file as ReadMonthFile reads it, from arbitrary bytes:
// every entry it finds is written again as the same record and read back as
// itself, entries stand on increasing lines after the header, the text cut
// at a torn record reads as the same entries with nothing torn (records end
// with CRLF or LF alone), and the file on disk reads as its text does.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "station_log/record/csv_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using kestrane::testing::fuzz::Require;
using namespace kestrane::station_log::record;

bool SameEntries(const MonthFileText& a, const MonthFileText& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (EntryRecord(a.entries[i].entry) != EntryRecord(b.entries[i].entry) ||
            a.entries[i].line != b.entries[i].line) {
            return false;
        }
    }
    return true;
}

void CheckEntry(const PlacedEntry& placed) {
    const std::string record = EntryRecord(placed.entry);
    const CsvText again = ParseCsv(record);
    Require(again.records.size() == 1 && !again.torn && !again.records[0].fault,
            "an entry written again is one whole record");
    const auto reread = ParseEntry(again.records[0].fields);
    Require(reread && EntryRecord(*reread) == record, "an entry written again reads back as itself");
    const std::string chain = ChainValue(kFirstChain, placed.entry);
    Require(chain.size() == 64 && chain.find_first_not_of("0123456789abcdef") == std::string::npos,
            "a chain value is 64 lower-case hex digits");
}

const fs::path& ScratchFile() {
    static const fs::path file =
        fs::temp_directory_path() / ("kestrane-fuzz-month-" + std::to_string(getpid()) + ".csv");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kestrane::testing::fuzz::TextOf(data, size);
    const MonthFileText read = ReadMonthText(text, "station-log-2026-12.csv");
    Require(read.readable, "text is always readable");
    Require(read.headerIntact == text.starts_with(HeaderRecord()),
            "the header is intact exactly when the text starts with it");

    int line = 0;
    for (const PlacedEntry& placed : read.entries) {
        Require(placed.line > std::max(line, 1), "entries stand on increasing lines after the header");
        line = placed.line;
        CheckEntry(placed);
    }
    Require(read.badRecords.empty() || read.problem, "a record that is no entry is a problem");

    if (read.tornLine) {
        Require(read.tornOffset < text.size() && *read.tornLine > line, "a torn record starts after the last entry");
        const MonthFileText cut = ReadMonthText(text.substr(0, read.tornOffset), "station-log-2026-12.csv");
        Require(!cut.tornLine && SameEntries(cut, read), "the text cut at its torn record holds the same entries");
    } else {
        Require(text.empty() || text == "\xEF\xBB\xBF" || text.ends_with("\n"),
                "a text not ending in a line end has a torn record");
    }

    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const MonthFileText fromFile = ReadMonthFile(ScratchFile());
    Require(SameEntries(fromFile, read) && fromFile.tornLine == read.tornLine && fromFile.problem == read.problem,
            "the file reads as its text");
    std::error_code ignored;
    fs::remove(ScratchFile(), ignored);
    return 0;
}
