// An entry as a CSV record (RFC 4180: fields quoted only when they hold a
// comma, a quote, CR or LF; quotes doubled; records end with CRLF), and its
// chain value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::station_log::record {

// The header row, with its CRLF.
std::string HeaderRecord();
// The entry's record, with its CRLF.
std::string EntryRecord(const Entry& entry);

// SHA-256 (OpenSSL's libcrypto; CNG on Windows), as 64 lower-case hex digits,
// over previousChain, a LF, and the entry's record without the chain field
// and without the CRLF. The entry's own chain field is not read.
std::string ChainValue(std::string_view previousChain, const Entry& entry);

// The fields of one record; nullopt when the text is not one well-formed
// record of exactly kFieldNames.size() fields, or its sequence is not a
// decimal number.
std::optional<Entry> ParseEntry(const std::vector<std::string>& fields);

}  // namespace kestrane::station_log::record
