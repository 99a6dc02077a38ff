// Fills a station log folder with genuine entries, made by the station log's
// own writer in one process, for scripts/measure-cost: a million entries
// through "kestrane-log note", one process each, would take hours.
//
// usage: log_filler FOLDER COUNT [MONTHS]
//   FOLDER  absolute; created when missing (entries go after what it holds)
//   COUNT   how many entries
//   MONTHS  how many month files they fall in, the current one last
//           (default 1: all in the current month), evenly spread in time
//           from the first day of the first month until now
//
// Each entry is one of the panel's own kinds with its usual details and
// bytes, about 230 bytes a record.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "station_log/writer/station_log.h"

namespace {

namespace writer = kestrane::station_log::writer;
using writer::TimePoint;

// The moment of the entry being appended, set before each Append: the
// writer's thread may ask too, and must hear the same.
class SetClock : public writer::Clock {
public:
    TimePoint Now() override { return TimePoint(std::chrono::milliseconds(milliseconds_.load())); }
    void Set(TimePoint moment) {
        milliseconds_ = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    }

private:
    std::atomic<std::int64_t> milliseconds_{0};
};

// 00:00 UTC on the first day of the month `back` months before this one.
TimePoint MonthStart(TimePoint now, int back) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    int months = utc.tm_year * 12 + utc.tm_mon - back;
    std::tm first{};
    first.tm_year = months / 12;
    first.tm_mon = months % 12;
    first.tm_mday = 1;
    return std::chrono::system_clock::from_time_t(timegm(&first));
}

struct Kind {
    const char* event;
    const char* details;
    std::vector<std::uint8_t> bytes;
};

// What a day at a site writes, in turn.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"channel changed", "from 45 to 46; stored \"46\" in the EEPROM at addresses 0 and 1", {83}},
        {"power switched", "on air: told to radiate on channel 46 at full power", {129, 83}},
        {"test bar switched", "test bar on: colour bars sent on channel 46", {161}},
        {"fine tuning changed", "from 0 to 3 steps above the channel's centre frequency (each 250 kHz)", {7}},
    };
    return kinds;
}

int Fill(const std::filesystem::path& folder, std::uint64_t count, int months) {
    const TimePoint now = std::chrono::system_clock::now();
    const TimePoint first = MonthStart(now, months - 1);
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - first);
    SetClock clock;
    std::uint64_t problems = 0;
    writer::StationLogOptions options{folder,
                                      writer::ThisOperator(),
                                      &clock,
                                      [&problems](const std::string& line) {
                                          ++problems;
                                          std::cerr << "log_filler: " << line << "\n";
                                      },
                                      nullptr,
                                      std::chrono::milliseconds(10'000)};
    writer::StationLog log(std::move(options));
    for (std::uint64_t i = 0; i < count; ++i) {
        clock.Set(first + span * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(count));
        const Kind& kind = Kinds()[i % Kinds().size()];
        log.Append(kind.event, kind.details, kind.bytes);
    }
    return problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || !std::filesystem::path(argv[1]).is_absolute()) {
        std::cerr << "usage: log_filler FOLDER COUNT [MONTHS] (FOLDER absolute)\n";
        return 2;
    }
    const long long count = std::atoll(argv[2]);
    const int months = argc == 4 ? std::atoi(argv[3]) : 1;
    if (count < 1 || months < 1) {
        std::cerr << "log_filler: COUNT and MONTHS are 1 or more\n";
        return 2;
    }
    return Fill(argv[1], static_cast<std::uint64_t>(count), months);
}
