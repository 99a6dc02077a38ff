// Where the entries of the panel's events go: the station log, or a test's
// recording sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::station_log::writer {

class EntrySink {
public:
    virtual ~EntrySink() = default;
    // event: one of record's kEvent... names; bytes: the serial bytes sent
    // for it, in order. Returns once the entry is on stable storage, or once
    // the log has said why it cannot be (the panel goes on either way): the
    // sequence the entry got, or none when it is not (yet) on stable storage.
    virtual std::optional<std::uint64_t> Append(std::string_view event, std::string details,
                                                std::vector<std::uint8_t> bytes) = 0;
};

}  // namespace kestrane::station_log::writer
