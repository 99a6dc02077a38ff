// The station the panel keeps beside its window: "panel started" opens each
// session's entries, whatever the monitoring found wrong as it started;
// monitoring's problems follow it, in the order they were found.

#include "app/panel_station.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "station_log/record/entry.h"
#include "station_log/record/log_reader.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::app {
namespace {

namespace record = station_log::record;

struct StartCase {
    std::string name;
    std::string configuration;  // the monitoring file's text
    std::string problem;        // found in the monitoring problem's details
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class PanelStationStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PanelStationStart, LogsPanelStartedBeforeMonitoringsProblems) {
    if (!MonitoringOption()) GTEST_SKIP() << "this platform keeps no site monitoring";
    const kestrane::testing::ScratchFolder scratch;
    const std::filesystem::path logFolder = scratch.path() / "log";
    const std::filesystem::path file = scratch.path() / "monitoring.conf";
    kestrane::testing::WriteFileContent(file, GetParam().configuration);
    std::mutex mutex;
    std::vector<std::string> said;
    {
        PanelStation station(logFolder, file, [&](const std::string& line) {
            const std::lock_guard lock(mutex);
            said.push_back(line);
        });
        station.Recorder().PanelStarted({"3.05", "Qt 6.4.2", "/opt/kestrane/libAVR309.so", false, ""});
        station.Recorder().PanelClosed();
        station.Close();
    }
    const std::vector<record::PlacedEntry> entries = record::EntriesAfter(logFolder, 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].entry.event, record::kEventPanelStarted);
    EXPECT_EQ(entries[1].entry.event, record::kEventMonitoringProblem);
    EXPECT_NE(entries[1].entry.details.find(GetParam().problem), std::string::npos) << entries[1].entry.details;
    EXPECT_EQ(entries[2].entry.event, record::kEventPanelClosed);
    EXPECT_LT(entries[0].entry.sequence, entries[1].entry.sequence);
    // Said on stderr as soon as it was found, before the panel started.
    const std::lock_guard lock(mutex);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(GetParam().problem), std::string::npos) << said[0];
}

INSTANTIATE_TEST_SUITE_P(Problems, PanelStationStart,
                         ::testing::Values(StartCase{"UnknownKey", "broker mqtts://127.0.0.1:8883\nsite s\ncafile /x\n",
                                                     "line 3: unknown key \"cafile\""},
                                           StartCase{"NoSite", "broker mqtts://127.0.0.1:8883\n", "no site line"}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::app
