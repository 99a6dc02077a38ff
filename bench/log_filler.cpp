// Fills a station log folder with genuine entries, made by the station log's
// own writer in one process, for scripts/measure-cost: a million entries
// through "kestrane-log note", one process each, would take hours.
//
// usage: log_filler FOLDER COUNT [MONTHS]
//   FOLDER  absolute; created when missing (entries go after what it holds)
//   COUNT   how many entries
//   MONTHS  how many month files they fall in, the current one last
//           (default 1: all in the current month), evenly spread in time
//           from the first day of the first month until two days ago; the
//           last 200 fall in the last two days, at a busy site's pace
//
// Each entry is one of the panel's own kinds with its usual details and
// bytes, about 230 bytes a record.
#include <time.h>

#include <algorithm>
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

// A busy site's pace, about 100 entries a day: the last two days of a
// filled log are written at it, so that "since yesterday" holds what a
// site's last day holds, and the rest of the count fills the time before.
constexpr std::uint64_t kEntriesADay = 100;
constexpr std::chrono::hours kRecentDays{48};

// The moment of entry i of count, from first to now: the last ones at a
// site's pace over the recent days, the others spread evenly before them.
TimePoint MomentOf(std::uint64_t i, std::uint64_t count, TimePoint first, TimePoint now) {
    using std::chrono::milliseconds;
    const auto whole = std::chrono::duration_cast<milliseconds>(now - first);
    // Within the span filled, and never more than half of it.
    const milliseconds recent = std::min<milliseconds>(kRecentDays, whole / 2);
    const std::uint64_t recentCount = std::min<std::uint64_t>(count / 2, kEntriesADay * 2);
    const std::uint64_t olderCount = count - recentCount;
    if (i < olderCount) {
        const milliseconds older = whole - recent;
        return first + older * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(olderCount);
    }
    const auto j = static_cast<std::int64_t>(i - olderCount);
    return now - recent + recent * j / static_cast<std::int64_t>(recentCount);
}

int Fill(const std::filesystem::path& folder, std::uint64_t count, int months) {
    const TimePoint now = std::chrono::system_clock::now();
    const TimePoint first = MonthStart(now, months - 1);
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
        clock.Set(MomentOf(i, count, first, now));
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
