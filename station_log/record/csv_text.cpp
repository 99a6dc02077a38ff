/*
 * Writes CSV fields and records and reads text back into records. Writing quotes a field when it
 * holds one of the bytes in kStopsUnquoted, and reading stops an unquoted field at the same bytes,
 * so both sides change together. ScanCsvRecord runs a RecordScanner over one record, moving the
 * caller's position and line; after a fault SkipToLineEnd goes on from where it stopped. ParseCsv
 * repeats this to the text's end, copying the views into strings the result owns.
 */
#include "station_log/record/csv_text.h"

#include <algorithm>
#include <array>

namespace kestrane::station_log::record {
namespace {

// Whether a byte ends an unquoted field (or breaks it: a quote).
constexpr std::array<bool, 256> kStopsUnquoted = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c : {',', '\r', '\n', '"'}) stops[c] = true;
    return stops;
}();

bool NeedsQuotes(std::string_view value) {
    // The cast keeps bytes above 127, as in UTF-8 text, from becoming negative indexes where char
    // is signed.
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return kStopsUnquoted[static_cast<unsigned char>(c)]; });
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view value) {
    if (!NeedsQuotes(value)) {
        out.append(value);
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvField(std::string_view value) {
    std::string field;
    AppendCsvField(field, value);
    return field;
}

std::string CsvRecord(std::span<const std::string> fields) {
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += CsvField(fields[i]);
    }
    return record;
}

namespace {

// Position, line and record are the caller's own, held by reference, so what was read before a
// fault stays in them.
class RecordScanner {
public:
    RecordScanner(std::string_view text, std::size_t& pos, int& line, LineEnds ends, CsvFields& record)
        : text_(text), pos_(pos), line_(line), ends_(ends), record_(record) {}

    // Reads fields from pos up to and including the record's line end.
    CsvEnding Read() {
        for (;;) {
            CsvEnding ending{};
            // A field counts as quoted when its first byte is a quote. At the text's end the
            // unquoted path keeps an empty field, so "a," gives two fields.
            const bool more = pos_ < text_.size() && text_[pos_] == '"' ? Quoted(ending) : Unquoted(ending);
            if (!more) return ending;
        }
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }

    // After a field: a comma (true: another field follows), a line end, the end.
    bool Separator(CsvEnding& ending, const char* fault) {
        if (AtEnd()) {
            ending = CsvEnding::kTextEnd;
            return false;
        }
        const char c = text_[pos_];
        if (c == ',') {
            ++pos_;
            return true;
        }
        if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
            pos_ += 2;
            ++line_;
            ending = CsvEnding::kLineEnd;
            return false;
        }
        // Under kCrlf a LF after a closing quote falls through to the fault below; Unquoted turns
        // down a lone LF itself.
        if (c == '\n' && ends_ == LineEnds::kCrlfOrLf) {
            ++pos_;
            ++line_;
            record_.endsWithLfAlone = true;
            ending = CsvEnding::kLineEnd;
            return false;
        }
        // A CR as the very last byte may be half of a CRLF cut short, so the record is unfinished,
        // not faulty.
        if (c == '\r' && pos_ + 1 == text_.size()) {
            ++pos_;
            ending = CsvEnding::kTextEnd;
            return false;
        }
        // The position stays on the offending byte, so SkipToLineEnd still counts a LF that stands
        // there.
        record_.fault = fault;
        ending = CsvEnding::kFault;
        return false;
    }

    // A field in quotes: a view of the text between them, or, when it holds
    // a doubled quote, a copy with the doubles undone.
    bool Quoted(CsvEnding& ending) {
        const std::size_t start = ++pos_;
        std::string* undone = nullptr;
        std::size_t from = start;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            const std::size_t stop = quote == std::string_view::npos ? text_.size() : quote;
            // Quoted fields may hold line breaks; counting each stretch once keeps the line
            // numbers of later records right.
            line_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                                 text_.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            pos_ = stop;
            if (quote == std::string_view::npos) {
                Keep(undone, start, from);
                ending = CsvEnding::kTextEndInQuote;
                return false;
            }
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                // A deque does not move its elements when it grows at the end, so views of fields
                // undone earlier stay valid.
                if (!undone) undone = &record_.undone.emplace_back();
                // Takes the stretch with the first quote of the pair; the second is stepped over.
                // For "a""b" this adds a" and Keep later adds b.
                undone->append(text_.substr(from, pos_ + 1 - from));
                pos_ += 2;
                from = pos_;
                continue;
            }
            Keep(undone, start, from);
            ++pos_;
            return Separator(ending, "text after a closing quote");
        }
    }

    // Expects the position on the closing quote or at the text's end. The view of undone is taken
    // after the last append, which could move its characters.
    void Keep(std::string* undone, std::size_t start, std::size_t from) {
        if (!undone) {
            record_.fields.push_back(text_.substr(start, pos_ - start));
            return;
        }
        undone->append(text_.substr(from, pos_ - from));
        record_.fields.push_back(*undone);
    }

    bool Unquoted(CsvEnding& ending) {
        const std::size_t start = pos_;
        while (!AtEnd() && !kStopsUnquoted[static_cast<unsigned char>(text_[pos_])]) ++pos_;
        // Kept before the checks below, so ab"c leaves the field ab in the faulty record.
        record_.fields.push_back(text_.substr(start, pos_ - start));
        if (!AtEnd() && text_[pos_] == '"') {
            record_.fault = "a quote inside a field that does not start with one";
            ending = CsvEnding::kFault;
            return false;
        }
        if (!AtEnd() && text_[pos_] == '\n' && ends_ == LineEnds::kCrlf) {
            record_.fault = "a line end without CR (LF alone)";
            ending = CsvEnding::kFault;
            return false;
        }
        return Separator(ending, "a CR without LF outside quotes");
    }

    std::string_view text_;
    std::size_t& pos_;
    int& line_;
    LineEnds ends_;
    CsvFields& record_;
};

// Passes over the rest of a faulty record: up to and including the next
// line end; false when the text ends first.
bool SkipToLineEnd(std::string_view text, std::size_t& pos, int& line, LineEnds ends) {
    // Quotes are not followed here: the first line end found ends the faulty record, even one
    // inside a quoted field.
    const std::size_t crlf = ends == LineEnds::kCrlf ? text.find("\r\n", pos) : text.find('\n', pos);
    const std::size_t end = crlf == std::string_view::npos ? text.size() : text.find('\n', crlf) + 1;
    line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                        text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    pos = end;
    return crlf != std::string_view::npos;
}

}  // namespace

void CsvFields::Clear() {
    fields.clear();
    undone.clear();
    fault = nullptr;
    endsWithLfAlone = false;
}

CsvEnding ScanCsvRecord(std::string_view text, std::size_t& pos, int& line, LineEnds ends, CsvFields& record) {
    record.Clear();
    const CsvEnding ending = RecordScanner(text, pos, line, ends, record).Read();
    if (ending != CsvEnding::kFault) return ending;
    return SkipToLineEnd(text, pos, line, ends) ? CsvEnding::kLineEnd : CsvEnding::kTextEnd;
}

CsvText ParseCsv(std::string_view text, LineEnds ends) {
    CsvText parsed;
    std::size_t pos = 0;
    int line = 1;
    CsvFields scanned;
    // Text that ends with a line end stops here without a torn record; one more scan would yield
    // an empty field.
    while (pos < text.size()) {
        CsvRecordText record;
        record.line = line;
        record.offset = pos;
        const CsvEnding ending = ScanCsvRecord(text, pos, line, ends, scanned);
        record.fields.assign(scanned.fields.begin(), scanned.fields.end());
        if (scanned.fault) record.fault = scanned.fault;
        record.endsWithLfAlone = scanned.endsWithLfAlone;
        if (ending == CsvEnding::kLineEnd) {
            parsed.records.push_back(std::move(record));
            continue;
        }
        parsed.tornInQuote = ending == CsvEnding::kTextEndInQuote;
        parsed.torn = std::move(record);
        break;
    }
    return parsed;
}

}  // namespace kestrane::station_log::record
