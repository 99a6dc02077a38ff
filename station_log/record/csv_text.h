// The station log's CSV (RFC 4180): fields quoted only when they hold a
// comma, a quote, CR or LF, quotes doubled inside, records ended by CRLF;
// and the reading of a file's text into its records.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::station_log::record {

// One field as it stands in a record.
std::string CsvField(std::string_view value);
// The same, added to the end of `out`.
void AppendCsvField(std::string& out, std::string_view value);
// The fields joined by commas, without the CRLF.
std::string CsvRecord(std::span<const std::string> fields);

struct CsvRecordText {
    std::vector<std::string> fields;
    int line = 0;              // the line it starts on, counting LF, from 1
    std::uint64_t offset = 0;  // its first byte
    // Set when the record breaks RFC 4180 (a quote inside an unquoted
    // field, text after a closing quote, a CR or LF outside quotes that is
    // not CRLF): what; the record then runs to the next CRLF and its fields
    // are what was read before the fault.
    std::optional<std::string> fault;
    bool endsWithLfAlone = false;  // read with LineEnds::kCrlfOrLf: ended by a LF without CR
};

struct CsvText {
    std::vector<CsvRecordText> records;  // every record ended by its CRLF
    // The last record when the text does not end with one: the text ends
    // inside it (no CRLF after it, or an unclosed quote).
    std::optional<CsvRecordText> torn;
    bool tornInQuote = false;  // the text ends inside a quoted field
};

// Which line ends end a record. A file whose line ends were converted (CRLF
// to LF) holds the same fields: kCrlfOrLf reads it as the same records.
enum class LineEnds { kCrlf, kCrlfOrLf };

CsvText ParseCsv(std::string_view text, LineEnds ends = LineEnds::kCrlf);

// One record read in place, for readers that go through a file record by
// record without a copy of each: its fields are views into the text read,
// or into `undone` for a quoted field whose doubled quotes were undone.
// Valid until the text changes or the next record is read into it.
struct CsvFields {
    std::vector<std::string_view> fields;
    std::deque<std::string> undone;
    const char* fault = nullptr;  // as CsvRecordText::fault
    bool endsWithLfAlone = false;
    void Clear();
};

// How a record read in place ended: with its line end (also a faulty one,
// passed over to its line end), or with the text, inside it.
enum class CsvEnding { kLineEnd, kTextEnd, kTextEndInQuote, kFault };

// Reads the record that starts at text[pos]: pos moves past it, line counts
// the LFs it holds. kFault is never returned: a faulty record runs to its
// line end (kLineEnd) or to the text's end (kTextEnd), its fault set.
CsvEnding ScanCsvRecord(std::string_view text, std::size_t& pos, int& line, LineEnds ends, CsvFields& record);

}  // namespace kestrane::station_log::record
