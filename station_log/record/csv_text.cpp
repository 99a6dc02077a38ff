#include "station_log/record/csv_text.h"

#include <algorithm>

namespace kestrane::station_log::record {

std::string CsvField(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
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

// How one record ended.
enum class Ending { kCrlf, kTextEnd, kTextEndInQuote, kFault };

class RecordReader {
public:
    RecordReader(std::string_view text, std::size_t& pos, int& line, LineEnds ends)
        : text_(text), pos_(pos), line_(line), ends_(ends) {}

    // Reads fields from pos up to and including the record's CRLF.
    Ending Read(CsvRecordText& record) {
        for (;;) {
            std::string field;
            Ending ending{};
            const bool more = pos_ < text_.size() && text_[pos_] == '"' ? Quoted(field, ending, record)
                                                                        : Unquoted(field, ending, record);
            record.fields.push_back(std::move(field));
            if (!more) return ending;
        }
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }

    // After a field: a comma (true: another field follows), CRLF, the end.
    bool Separator(Ending& ending, CsvRecordText& record, const char* fault) {
        if (AtEnd()) {
            ending = Ending::kTextEnd;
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
            ending = Ending::kCrlf;
            return false;
        }
        if (c == '\n' && ends_ == LineEnds::kCrlfOrLf) {
            ++pos_;
            ++line_;
            record.endsWithLfAlone = true;
            ending = Ending::kCrlf;
            return false;
        }
        if (c == '\r' && pos_ + 1 == text_.size()) {
            ++pos_;
            ending = Ending::kTextEnd;
            return false;
        }
        record.fault = fault;
        ending = Ending::kFault;
        return false;
    }

    bool Quoted(std::string& field, Ending& ending, CsvRecordText& record) {
        ++pos_;
        for (;;) {
            if (AtEnd()) {
                ending = Ending::kTextEndInQuote;
                return false;
            }
            const char c = text_[pos_];
            if (c == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    field += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return Separator(ending, record, "text after a closing quote");
            }
            if (c == '\n') ++line_;
            field += c;
            ++pos_;
        }
    }

    bool Unquoted(std::string& field, Ending& ending, CsvRecordText& record) {
        const std::size_t start = pos_;
        while (!AtEnd() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n' && text_[pos_] != '"') {
            ++pos_;
        }
        field.assign(text_.substr(start, pos_ - start));
        if (!AtEnd() && text_[pos_] == '"') {
            record.fault = "a quote inside a field that does not start with one";
            ending = Ending::kFault;
            return false;
        }
        if (!AtEnd() && text_[pos_] == '\n' && ends_ == LineEnds::kCrlf) {
            record.fault = "a line end without CR (LF alone)";
            ending = Ending::kFault;
            return false;
        }
        return Separator(ending, record, "a CR without LF outside quotes");
    }

    std::string_view text_;
    std::size_t& pos_;
    int& line_;
    LineEnds ends_;
};

// Passes over the rest of a faulty record: up to and including the next
// line end; false when the text ends first.
bool SkipToLineEnd(std::string_view text, std::size_t& pos, int& line, LineEnds ends) {
    const std::size_t crlf = ends == LineEnds::kCrlf ? text.find("\r\n", pos) : text.find('\n', pos);
    const std::size_t end = crlf == std::string_view::npos ? text.size() : text.find('\n', crlf) + 1;
    line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                        text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    pos = end;
    return crlf != std::string_view::npos;
}

}  // namespace

CsvText ParseCsv(std::string_view text, LineEnds ends) {
    CsvText parsed;
    std::size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        CsvRecordText record;
        record.line = line;
        record.offset = pos;
        Ending ending = RecordReader(text, pos, line, ends).Read(record);
        if (ending == Ending::kFault) ending = SkipToLineEnd(text, pos, line, ends) ? Ending::kCrlf : Ending::kTextEnd;
        if (ending == Ending::kCrlf) {
            parsed.records.push_back(std::move(record));
            continue;
        }
        parsed.tornInQuote = ending == Ending::kTextEndInQuote;
        parsed.torn = std::move(record);
        break;
    }
    return parsed;
}

}  // namespace kestrane::station_log::record
