// The station log's writer: appends entries to the month file of their
// time, each on stable storage before Append returns, chained to the entry
// before it, under the folder's lock so that several writers (the panel,
// kestrane-log note, another operator's panel on a shared folder) keep one
// sequence. Writing never stops the panel: a folder that cannot be written
// is said once, the entries wait in memory, and the first write that works
// again records the gap before them. What is still unwritten at close is
// kept in the user's spool beside the log and appended at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/record/entry.h"
#include "station_log/writer/entry_sink.h"

namespace kestrane::station_log::writer {

using TimePoint = std::chrono::system_clock::time_point;

// The system clock; tests give their own. Asked from the thread that calls
// Append and from the writer's thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
};

// The time fields of an entry at a moment, in the process's time zone (TZ).
struct Stamp {
    std::string localTime;       // "2026-12-18 23:28:19.123"
    std::string utcOffset;       // "+01:00"
    std::string zone;            // "CET"
    std::string daylightSaving;  // "standard" or "daylight"
    std::string utcTime;         // "2026-12-18T22:28:19.123Z"
    int utcYear = 0;             // the month file is chosen by the UTC month
    int utcMonth = 0;
};
Stamp StampOf(TimePoint moment);

// The host's name and the operator's user name.
struct Operator {
    std::string host;
    std::string user;
};
Operator ThisOperator();

// $XDG_STATE_HOME/kestrane/station-log (~/.local/state/kestrane/station-log)
// on Linux, %LOCALAPPDATA%\Kestrane\station-log on Windows.
std::filesystem::path DefaultFolder();

struct StationLogOptions {
    std::filesystem::path folder;  // absolute; created (with its parents) when missing
    Operator who;
    Clock* clock = nullptr;  // null: the system clock
    // Told each problem once, as one line without the program's name.
    std::function<void(const std::string& line)> warn;
    // Told each entry once it is on stable storage (on the writer's thread;
    // it must not Append).
    std::function<void(const record::Entry& entry)> written;
    // How long Append waits for the disk before it lets the panel go on.
    std::chrono::milliseconds durableWait{1000};
    // How many entries wait in memory while the folder cannot be written;
    // those beyond are counted, and the gap's entry says how many were lost.
    std::size_t heldEntries = 10'000;
    // How long the close waits for the entries it could not write to be kept
    // in the user's spool beside the log (log_spool.h).
    std::chrono::milliseconds spoolWait{1000};
    // Who goes on while the disk keeps the entries waiting, as the warnings
    // name it: "the panel goes on and the entries wait in memory".
    std::string keeper = "the panel";
};

class StationLog : public EntrySink {
public:
    explicit StationLog(StationLogOptions options);
    // Writes what is still waiting, for up to the durable wait, and keeps
    // what could not be written in the spool, for up to the spool's wait.
    ~StationLog() override;

    // The entry's sequence once it is on stable storage within the durable
    // wait; none when it waits in memory or was lost.
    std::optional<std::uint64_t> Append(std::string_view event, std::string details,
                                        std::vector<std::uint8_t> bytes) override;

    const std::filesystem::path& Folder() const;

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace kestrane::station_log::writer
