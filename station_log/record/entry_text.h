// An entry as a CSV record (RFC 4180: fields quoted only when they hold a
// comma, a quote, CR or LF; quotes doubled; records end with CRLF), and its
// chain value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::station_log::record {

// The entry's fields as text, in the order of kFieldNames.
std::array<std::string, kFieldNames.size()> FieldsOf(const Entry& entry);

// The header row, with its CRLF.
std::string HeaderRecord();
// The entry's record, with its CRLF.
std::string EntryRecord(const Entry& entry);

// SHA-256 (OpenSSL's libcrypto; CNG on Windows), as 64 lower-case hex digits,
// over previousChain, a LF, and the entry's record without the chain field
// and without the CRLF. The entry's own chain field is not read.
std::string ChainValue(std::string_view previousChain, const Entry& entry);

// The end of a "torn line found" entry's details when the record it cut
// off carried a sequence: that sequence is never given to another entry, and
// this entry takes the one after it.
std::string SkippedSequenceText(std::uint64_t sequence);
// The sequence a "torn line found" entry says it skips; nullopt for any other.
std::optional<std::uint64_t> SkippedSequence(const Entry& entry);

// The sequences an entry of the log's own passes over, given to no other entry.
struct SkippedSequences {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
// The end of a "log cut back" entry's details: the sequences site monitoring
// published beyond the log's end, which this entry passes over.
std::string PublishedSequencesText(SkippedSequences published);
// What an entry passes over: the one sequence of a "torn line found" entry,
// the range of a "log cut back" entry; nullopt for any other entry.
std::optional<SkippedSequences> SkippedBy(const Entry& entry);

// The entry of one record's fields; nullopt when there are not exactly
// kFieldNames.size() fields, or the sequence is not a decimal number as
// EntryRecord writes it (digits, no sign, no leading zero, at most 2^64 - 1):
// the chain covers the fields as written again, so a sequence that could be
// spelt two ways would not be covered.
std::optional<Entry> ParseEntry(const std::vector<std::string>& fields);
// Why ParseEntry refuses these fields, in a few words; empty when it does not.
std::string EntryFault(const std::vector<std::string>& fields);
// The same on fields read in place; ParseEntryInto fills a reused entry and
// is false where ParseEntry gives nullopt.
std::string EntryFault(std::span<const std::string_view> fields);
bool ParseEntryInto(std::span<const std::string_view> fields, Entry& entry);

}  // namespace kestrane::station_log::record
