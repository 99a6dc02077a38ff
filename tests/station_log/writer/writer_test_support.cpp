/*
 * Builds the options a log under test runs with and reads back what the log left, in memory and on
 * disk. OptionsFor ties the log's callbacks to a Reports object and its time to the caller's
 * clock; the readers below then go to the folder itself, through the record reader or as raw
 * bytes. Clock and reports each guard their state with a mutex and hand out copies, so a test can
 * read them while another thread reports.
 */
#include "tests/station_log/writer/writer_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kestrane::station_log::writer::testing {

namespace fs = std::filesystem;

// sys_days counts in UTC, so the local time zone plays no part. The time of day is added as plain
// durations: hour 24 gives midnight of the next day.
TimePoint At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    using namespace std::chrono;
    const sys_days date = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                          std::chrono::day{static_cast<unsigned>(day)};
    return time_point_cast<system_clock::duration>(date + hours{hour} + minutes{minute} + seconds{second} +
                                                   milliseconds{millisecond});
}

TimePoint FakeClock::Now() {
    const std::lock_guard hold(mutex_);
    return now_;
}

void FakeClock::Set(TimePoint now) {
    const std::lock_guard hold(mutex_);
    now_ = now;
}

void Reports::Warn(const std::string& line) {
    const std::lock_guard hold(mutex_);
    warnings_.push_back(line);
}

void Reports::Written(const record::Entry& entry) {
    const std::lock_guard hold(mutex_);
    written_.push_back(entry);
}

std::vector<std::string> Reports::Warnings() {
    const std::lock_guard hold(mutex_);
    return warnings_;
}

std::vector<record::Entry> Reports::WrittenEntries() {
    const std::lock_guard hold(mutex_);
    return written_;
}

std::vector<std::string> Reports::WarningsWith(const std::string& part) {
    std::vector<std::string> found;
    // Warnings() locks and returns a copy. Taking mutex_ here as well would lock it twice, which
    // std::mutex does not allow.
    for (const std::string& line : Warnings()) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

StationLogOptions OptionsFor(const fs::path& folder, Clock& clock, Reports& reports) {
    StationLogOptions options;
    options.folder = folder;
    options.who = kTestOperator;
    options.clock = &clock;
    // The callbacks and the clock pointer refer to the caller's objects, which must outlive the
    // log that uses these options.
    options.warn = [&reports](const std::string& line) { reports.Warn(line); };
    options.written = [&reports](const record::Entry& entry) { reports.Written(entry); };
    options.durableWait = std::chrono::seconds(60);
    return options;
}

bool WaitFor(const std::function<bool()>& condition) {
    // 3000 sleeps of 10 ms make at least 30 seconds.
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::vector<record::PlacedEntry> EntriesOf(const fs::path& folder) { return record::EntriesAfter(folder, 0); }

std::vector<std::string> EventsOf(const fs::path& folder) {
    std::vector<std::string> events;
    for (const auto& placed : EntriesOf(folder)) events.push_back(placed.entry.event);
    return events;
}

std::string FileBytes(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, like an empty file.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> MonthFileNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& file : record::MonthFiles(folder)) names.push_back(file.filename().string());
    return names;
}

}  // namespace kestrane::station_log::writer::testing
