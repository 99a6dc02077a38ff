// The last entry of a long month file, read from its end: a start costs the
// same whatever the log's size. Only a file that plainly ends with whole
// entries, or with whole entries and a torn record, is read this way;
// anything else (a record that is no entry, a header row that is not the
// log's, an end that reads no other way within the bounds) is left to the
// whole file's reading, whose rules hold for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "station_log/record/entry.h"
#include "station_log/writer/log_folder.h"

namespace kestrane::station_log::writer {

struct EndBounds {
    // Files shorter than this are read whole: it costs no more.
    std::uint64_t readWholeBelow = 256 * 1024;
    // The first part read from the end; each further read doubles it.
    std::size_t firstPart = 64 * 1024;
    // How far from the end a record boundary is looked for.
    std::size_t furthest = 4 * 1024 * 1024;
    // How many bytes may be parsed, over every boundary tried.
    std::size_t mostParsed = 16 * 1024 * 1024;
};

// A record the file ends inside, as the whole reading finds it.
struct TornEnd {
    std::uint64_t offset = 0;
    int line = 0;  // the line it starts on, 1 = the header
};

struct MonthEnd {
    record::Entry last;  // the last whole entry
    std::optional<TornEnd> torn;
};

// The file's end when it reads as whole entries, the last of which chains to
// the one before it (so both start where records do), and perhaps a torn
// record after them; nullopt when the whole file is to be read instead.
// `size`: the file's.
std::optional<MonthEnd> ReadMonthEnd(const LogFolder& folder, const std::string& name, std::uint64_t size,
                                     const EndBounds& bounds = {});

}  // namespace kestrane::station_log::writer
