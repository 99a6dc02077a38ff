// What the writer's tests share: a folder of their own, a clock they set,
// the warnings and written entries a log reports, and the log read back.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::station_log::writer::testing {

// A moment in UTC.
TimePoint At(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

using kestrane::testing::ScratchFolder;

class FakeClock : public Clock {
public:
    explicit FakeClock(TimePoint now) : now_(now) {}
    TimePoint Now() override;
    void Set(TimePoint now);

private:
    std::mutex mutex_;
    TimePoint now_;
};

// What a log told: its warnings and the entries it reported written.
class Reports {
public:
    void Warn(const std::string& line);
    void Written(const record::Entry& entry);
    std::vector<std::string> Warnings();
    std::vector<record::Entry> WrittenEntries();
    // The warnings that contain `part`.
    std::vector<std::string> WarningsWith(const std::string& part);

private:
    std::mutex mutex_;
    std::vector<std::string> warnings_;
    std::vector<record::Entry> written_;
};

inline const Operator kTestOperator{"mast-hut", "operator one"};

// Options for a log in folder with the clock, reporting to reports; a long
// durable wait, so that Append returns only once the entry is written.
StationLogOptions OptionsFor(const std::filesystem::path& folder, Clock& clock, Reports& reports);

// Polls until the condition holds; false after a long while (a guard
// against hanging, not a measurement).
bool WaitFor(const std::function<bool()>& condition);

std::vector<record::PlacedEntry> EntriesOf(const std::filesystem::path& folder);
std::vector<std::string> EventsOf(const std::filesystem::path& folder);
std::string FileBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// The names of the folder's month files, oldest first.
std::vector<std::string> MonthFileNamesIn(const std::filesystem::path& folder);

}  // namespace kestrane::station_log::writer::testing
