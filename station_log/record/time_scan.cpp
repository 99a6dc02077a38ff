// TimePass: the records of month files passed over by their utc_time, each
// found by memchr on its commas, quotes and line end.

#include "station_log/record/time_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "station_log/record/entry_text.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kScanPart = 1 << 20;
constexpr std::size_t kTimeField = 5;  // utc_time's place in kFieldNames

static_assert(kFieldNames[kTimeField] == "utc_time");

enum class Pass { kOver, kStop, kMore };  // passed over; stop on it; the text read ends inside it

std::size_t Find(std::string_view text, std::size_t from, std::size_t to, char c) {
    const void* found = std::memchr(text.data() + from, c, to - from);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

bool Holds(std::string_view text, std::size_t from, std::size_t to, char c) {
    return Find(text, from, to, c) != std::string_view::npos;
}

// A record read as far as the scan needs.
struct Plain {
    std::size_t end = 0;  // one past its LF
    int lines = 1;        // how many lines it takes
    std::string_view time;
};

// The rest of a record from `pos`, just after its utc_time: each quote
// opens a field and is closed (doubled inside) before a comma or the line
// end; outside quotes no CR stands but before the LF.
Pass RecordEnd(std::string_view text, std::size_t pos, Plain& plain) {
    for (;;) {
        const std::size_t lineEnd = Find(text, pos, text.size(), '\n');
        if (lineEnd == std::string_view::npos) return Pass::kMore;
        const std::size_t quote = Find(text, pos, lineEnd, '"');
        const std::size_t stretchEnd = quote == std::string_view::npos ? lineEnd : quote;
        const std::size_t cr = Find(text, pos, stretchEnd, '\r');
        if (cr != std::string_view::npos && cr + 1 != lineEnd) return Pass::kStop;
        if (quote == std::string_view::npos) {
            plain.end = lineEnd + 1;
            return Pass::kOver;
        }
        if (text[quote - 1] != ',') return Pass::kStop;
        std::size_t close = quote + 1;
        for (;;) {
            close = Find(text, close, text.size(), '"');
            if (close == std::string_view::npos || close + 1 >= text.size()) return Pass::kMore;
            if (text[close + 1] != '"') break;
            close += 2;
        }
        plain.lines += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(quote),
                                                   text.begin() + static_cast<std::ptrdiff_t>(close), '\n'));
        pos = close + 1;
        const char after = text[pos];
        if (after == '\r' && pos + 1 >= text.size()) return Pass::kMore;
        if (after != ',' && after != '\n' && !(after == '\r' && text[pos + 1] == '\n')) return Pass::kStop;
    }
}

// The record at text[pos]: its first six fields unquoted, on one line.
Pass ReadPlain(std::string_view text, std::size_t pos, Plain& plain) {
    std::size_t fieldStart = pos;
    std::size_t comma = pos;
    for (std::size_t field = 0; field <= kTimeField; ++field) {
        comma = Find(text, fieldStart, text.size(), ',');
        if (comma == std::string_view::npos) return Pass::kMore;
        if (field < kTimeField) fieldStart = comma + 1;
    }
    for (const char c : {'\n', '\r', '"'}) {
        if (Holds(text, pos, comma, c)) return Pass::kStop;
    }
    plain.time = text.substr(fieldStart, comma - fieldStart);
    return RecordEnd(text, comma, plain);
}

// The length of the header row the text starts with, ended by CRLF or LF
// alone; 0 when it starts otherwise.
std::size_t HeaderLength(std::string_view text) {
    static const std::string header = HeaderRecord();
    const std::string_view names = std::string_view(header).substr(0, header.size() - 2);
    if (!text.starts_with(names)) return 0;
    const std::string_view end = text.substr(names.size());
    if (end.starts_with("\r\n")) return header.size();
    return end.starts_with("\n") ? names.size() + 1 : 0;
}

// Passes over the records of one file from the end of its header row.
class FileScan {
public:
    FileScan(const PartReader& read, const TimeWanted& wanted)
        : read_(read), wanted_(wanted), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

    std::uint64_t passed = 0;

    // Where it stopped, or nullopt when it read the file through.
    std::optional<ReadFrom> Run() {
        if (!Fill()) return ReadFrom{};
        const std::size_t header = HeaderLength(Text());
        if (header == 0) return ReadFrom{};
        std::size_t pos = header;
        ReadFrom place{pos, 2};
        for (;;) {
            Plain plain;
            const Pass pass = pos < size_ ? ReadPlain(Text(), pos, plain) : Pass::kMore;
            if (pass == Pass::kOver && plain.end - pos <= kLongestRecord && !wanted_(plain.time)) {
                place.offset += plain.end - pos;
                place.line += plain.lines;
                pos = plain.end;
                ++passed;
                continue;
            }
            if (pass != Pass::kMore || size_ - pos > kLongestRecord) return Stopped(place);
            std::memmove(buffer_.get(), buffer_.get() + pos, size_ - pos);
            size_ -= pos;
            pos = 0;
            const std::size_t kept = size_;
            if (!Fill()) return Stopped(place);  // a read that fails is the reader's to say
            if (size_ == kept) return kept == 0 ? std::nullopt : std::optional(Stopped(place));
        }
    }

private:
    // What is kept of a record still open (at most kLongestRecord) and a part after it.
    static constexpr std::size_t kCapacity = kLongestRecord + kScanPart;

    std::string_view Text() const { return {buffer_.get(), size_}; }

    // Where the reader starts: the file's start when nothing was passed over.
    ReadFrom Stopped(const ReadFrom& place) const { return passed == 0 ? ReadFrom{} : place; }

    // One more part read after what the buffer holds; false when the read fails.
    bool Fill() {
        const auto into = std::span(reinterpret_cast<std::uint8_t*>(buffer_.get()) + size_, kScanPart);
        const std::optional<std::size_t> count = read_(offset_, into);
        size_ += count.value_or(0);
        offset_ += count.value_or(0);
        return count.has_value();
    }

    const PartReader& read_;
    const TimeWanted& wanted_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;  // bytes of the file in buffer_
    std::uint64_t offset_ = 0;
};

}  // namespace

std::optional<ReadFrom> TimePass::Over(const fs::path& file, const PartReader& read) {
    if (!passing_) return ReadFrom{};
    Went went{file, {}, 0};
    const std::size_t turn = went_.size();
    if (turn < again_.size() && again_[turn].file == file) {
        went = again_[turn];
    } else {
        FileScan scan(read, wanted_);
        went.stop = scan.Run();
        went.passed = scan.passed;
    }
    passed_ += went.passed;
    passing_ = !went.stop;
    went_.push_back(went);
    return went.stop;
}

TimePass TimePass::Again() const {
    TimePass again(wanted_);
    again.again_ = went_;
    return again;
}

}  // namespace kestrane::station_log::record
