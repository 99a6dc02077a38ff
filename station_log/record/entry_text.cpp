/*
 * Turns entries into CSV records and back, computes their chain values, and writes and reads the
 * skipped sequences named in the details of the log's own entries. EntryRecord, ChainValue and
 * ParseEntryInto rely on the same field order, that of kFieldNames. CanonicalNumber reads the
 * sequences and takes a single spelling of each, so a number read is written again as the same
 * digits. EntryFault repeats the tests of ParseEntryInto and has to be kept in step with it.
 */
#include "station_log/record/entry_text.h"

#include <charconv>
#include <span>
#include <system_error>

#include "common/escaped_text.h"
#include "station_log/record/csv_text.h"
#include "station_log/record/sha256.h"

namespace kestrane::station_log::record {
namespace {

// Takes 0 and 41, but not 041, +41, 41x, an empty text or a number above 2^64 - 1. For an unsigned
// type from_chars accepts no sign, and it reports overflow as an error.
std::optional<std::uint64_t> CanonicalNumber(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::array<std::string, kFieldNames.size()> FieldsOf(const Entry& entry) {
    return {std::to_string(entry.sequence),
            entry.localTime,
            entry.utcOffset,
            entry.zone,
            entry.daylightSaving,
            entry.utcTime,
            entry.host,
            entry.user,
            entry.event,
            entry.details,
            entry.bytes,
            entry.chain};
}

std::string HeaderRecord() {
    const std::array<std::string, kFieldNames.size()> names = [] {
        std::array<std::string, kFieldNames.size()> copied;
        for (std::size_t i = 0; i < kFieldNames.size(); ++i) copied[i] = kFieldNames[i];
        return copied;
    }();
    return CsvRecord(names) + "\r\n";
}

std::string EntryRecord(const Entry& entry) { return CsvRecord(FieldsOf(entry)) + "\r\n"; }

// For sequence 7 the text hashed is the previous chain value, a LF, then 7 and the other fields,
// each after a comma. If these bytes were put together differently, entries already written would
// no longer match their stored chain.
std::string ChainValue(std::string_view previousChain, const Entry& entry) {
    std::string covered;
    covered.reserve(previousChain.size() + 512);
    covered.append(previousChain);
    covered += '\n';
    // A 64-bit number has at most 20 digits, so to_chars cannot run out of room and its error is
    // not looked at.
    char sequence[24];
    covered.append(sequence, std::to_chars(sequence, sequence + sizeof sequence, entry.sequence).ptr);
    // The fields after the sequence in kFieldNames' order, the chain's own left out; added in place, as
    // verifying a long log computes this for every entry.
    for (const std::string* field :
         {&entry.localTime, &entry.utcOffset, &entry.zone, &entry.daylightSaving, &entry.utcTime, &entry.host,
          &entry.user, &entry.event, &entry.details, &entry.bytes}) {
        covered += ',';
        AppendCsvField(covered, *field);
    }
    return Sha256Hex(covered);
}

namespace {
// Written by SkippedSequenceText and looked for by SkippedSequence: with other words, entries
// already written would no longer be recognised.
constexpr std::string_view kSkippedBefore = "; its sequence ";
constexpr std::string_view kSkippedAfter = " is given to no other entry";
}  // namespace

std::string SkippedSequenceText(std::uint64_t sequence) {
    return std::string(kSkippedBefore) + std::to_string(sequence) + std::string(kSkippedAfter);
}

std::optional<std::uint64_t> SkippedSequence(const Entry& entry) {
    const std::string_view details = entry.details;
    if (entry.event != kEventTornLineFound || !details.ends_with(kSkippedAfter)) return std::nullopt;
    // The last occurrence counts, as the details before it could hold the same words.
    const std::size_t at = details.rfind(kSkippedBefore);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t from = at + kSkippedBefore.size();
    return CanonicalNumber(details.substr(from, details.size() - kSkippedAfter.size() - from));
}

namespace {
constexpr std::string_view kOneBefore = "; sequence ";
constexpr std::string_view kOneAfter = " was published and is given to no other entry";
constexpr std::string_view kRangeBefore = "; sequences ";
constexpr std::string_view kRangeBetween = " to ";
constexpr std::string_view kRangeAfter = " were published and are given to no other entry";

// The text between `before` (its last place) and the end `after`.
std::optional<std::string_view> Between(std::string_view text, std::string_view before, std::string_view after) {
    if (!text.ends_with(after)) return std::nullopt;
    const std::size_t at = text.rfind(before);
    // The two marks can overlap by the space they share, as in "; sequence was published ...". The
    // length below would then wrap around, so this is refused.
    if (at == std::string_view::npos || at + before.size() > text.size() - after.size()) return std::nullopt;
    return text.substr(at + before.size(), text.size() - after.size() - at - before.size());
}

std::optional<SkippedSequences> PublishedRange(std::string_view details) {
    if (const auto one = Between(details, kOneBefore, kOneAfter)) {
        const auto sequence = CanonicalNumber(*one);
        if (sequence) return SkippedSequences{*sequence, *sequence};
        return std::nullopt;
    }
    const auto range = Between(details, kRangeBefore, kRangeAfter);
    if (!range) return std::nullopt;
    const std::size_t to = range->find(kRangeBetween);
    if (to == std::string_view::npos) return std::nullopt;
    const auto first = CanonicalNumber(range->substr(0, to));
    const auto last = CanonicalNumber(range->substr(to + kRangeBetween.size()));
    // Equal ends are refused as well: PublishedSequencesText writes a single sequence in the other
    // form, not as 8 to 8.
    if (!first || !last || *first >= *last) return std::nullopt;
    return SkippedSequences{*first, *last};
}
}  // namespace

// Needs first to be no greater than last: 8 and 11 give "; sequences 8 to 11 were published ...",
// but 11 and 8 give a text PublishedRange refuses.
std::string PublishedSequencesText(SkippedSequences published) {
    if (published.first == published.last) {
        return std::string(kOneBefore) + std::to_string(published.first) + std::string(kOneAfter);
    }
    return std::string(kRangeBefore) + std::to_string(published.first) + std::string(kRangeBetween) +
           std::to_string(published.last) + std::string(kRangeAfter);
}

std::optional<SkippedSequences> SkippedBy(const Entry& entry) {
    // PublishedRange goes by the wording alone, so the event is checked here; SkippedSequence
    // checks its own.
    if (entry.event == kEventLogCutBack) return PublishedRange(entry.details);
    if (const auto sequence = SkippedSequence(entry)) return SkippedSequences{*sequence, *sequence};
    return std::nullopt;
}

std::string EntryFault(std::span<const std::string_view> fields) {
    if (fields.size() != kFieldNames.size()) {
        return common::Counted(fields.size(), "field", "fields") + ", not " + std::to_string(kFieldNames.size());
    }
    if (!CanonicalNumber(fields[0])) return "the sequence is not a plain decimal number";
    return {};
}

// Both checks come before the first write, so refused fields leave the entry as it was. Beyond the
// count and the sequence nothing is checked: the other fields are taken as they stand.
bool ParseEntryInto(std::span<const std::string_view> fields, Entry& entry) {
    if (fields.size() != kFieldNames.size()) return false;
    const auto sequence = CanonicalNumber(fields[0]);
    if (!sequence) return false;
    entry.sequence = *sequence;
    // Copies, because the fields may be views that the next record read makes invalid; a reused
    // entry's strings can keep their storage.
    entry.localTime.assign(fields[1]);
    entry.utcOffset.assign(fields[2]);
    entry.zone.assign(fields[3]);
    entry.daylightSaving.assign(fields[4]);
    entry.utcTime.assign(fields[5]);
    entry.host.assign(fields[6]);
    entry.user.assign(fields[7]);
    entry.event.assign(fields[8]);
    entry.details.assign(fields[9]);
    entry.bytes.assign(fields[10]);
    entry.chain.assign(fields[11]);
    return true;
}

namespace {
// The views point into the strings of the vector passed in, which must outlive them; both callers
// use them within a single call.
std::vector<std::string_view> ViewsOf(const std::vector<std::string>& fields) {
    return std::vector<std::string_view>(fields.begin(), fields.end());
}
}  // namespace

std::string EntryFault(const std::vector<std::string>& fields) { return EntryFault(ViewsOf(fields)); }

std::optional<Entry> ParseEntry(const std::vector<std::string>& fields) {
    Entry entry;
    if (!ParseEntryInto(ViewsOf(fields), entry)) return std::nullopt;
    return entry;
}

}  // namespace kestrane::station_log::record
