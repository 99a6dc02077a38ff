// The serial record (serial.log, serial.log.1) as the tool reads it: one
// record per well-formed complete line, in order. Each record written again
// as a line reads back as itself, a record split at a line end reads as its
// two parts one after the other, and an unfinished last line counts for
// nothing.

#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "usb/emulator/records.h"

namespace {

using kestrane::testing::fuzz::Require;
using namespace kestrane::usb::emulator;

bool Same(const std::vector<SerialByteRecord>& a, const std::vector<SerialByteRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].nanoseconds != b[i].nanoseconds || a[i].byte != b[i].byte) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = kestrane::testing::fuzz::TextOf(data, size);
    const std::vector<SerialByteRecord> records = ParseSerialRecord(text);

    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    Require(records.size() <= lines, "at most one record per complete line");

    const std::size_t lastEnd = text.rfind('\n');
    const std::string_view complete =
        lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd + 1);
    Require(Same(ParseSerialRecord(complete), records), "an unfinished last line adds no record");

    const std::size_t firstEnd = text.find('\n');
    if (firstEnd != std::string_view::npos) {
        std::vector<SerialByteRecord> joined = ParseSerialRecord(text.substr(0, firstEnd + 1));
        const std::vector<SerialByteRecord> rest = ParseSerialRecord(text.substr(firstEnd + 1));
        joined.insert(joined.end(), rest.begin(), rest.end());
        Require(Same(joined, records), "a record split at a line end reads as its parts in order");
    }

    std::string written;
    for (const SerialByteRecord& record : records) {
        const std::string line = FormatSerialLine(record.nanoseconds, record.byte);
        Require(Same(ParseSerialRecord(line), {record}), "a record written as a line reads back as itself");
        written += line;
    }
    Require(Same(ParseSerialRecord(written), records), "the records written again read back the same");
    return 0;
}
