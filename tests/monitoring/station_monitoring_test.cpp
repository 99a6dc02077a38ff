// Monitoring as the panel keeps it, on the real station log: each entry the
// writer makes durable arrives with its fields as the log holds them, a
// panel started again resends only what the broker did not acknowledge, the
// recorder's view is the state, and a problem is noted in the log itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "monitoring/acknowledged_file.h"
#include "monitoring/messages.h"
#include "monitoring/station_monitoring.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/published_mark.h"
#include "station_log/writer/station_log.h"
#include "tests/monitoring/broker_support.h"

namespace kestrane::monitoring::testing {
namespace {

using station_log::record::Entry;
using station_log::writer::StationLog;
using station_log::writer::StationLogOptions;

// Runs StationMonitoring between a real station log on disk and the test broker. The helpers give
// a test the configuration file, a log wired to the monitoring, the entries as read back from
// disk, and a sink for the problem lines.
class StationMonitoringTest : public BrokerTest {
protected:
    // The configuration names the password by the path of a file of its own, so a test can hand in
    // a wrong password and get a refused login with an otherwise valid setup.
    std::filesystem::path Configure(const std::string& password) {
        Write("password", password + "\n");
        return Write("monitoring.conf", "broker mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()) + "\nsite " +
                                            kSite + "\nusername " + kPanelUser + "\npassword-file " +
                                            (folder_ / "password").string() + "\nca-file " +
                                            broker_->CaFile().string() + "\n");
    }
    // The panel's station log, telling the monitoring each durable entry.
    std::unique_ptr<StationLog> OpenLog(StationMonitoring& monitoring) {
        StationLogOptions options;
        options.folder = logFolder_;
        options.who = {"mast-hut", "operator one"};
        // A warning from the log writer fails the test, so trouble in the log is not mistaken for
        // trouble in the monitoring.
        options.warn = [](const std::string& line) { ADD_FAILURE() << line; };
        // The callback holds the monitoring by reference, so the monitoring must outlive the log.
        // The tests declare it first, and the log is then destroyed before it.
        options.written = [&monitoring](const Entry& entry) { monitoring.Written(entry); };
        return std::make_unique<StationLog>(std::move(options));
    }
    // Reads the folder afresh from after sequence 0, so the tests compare with what is on disk and
    // not with what the writer was given.
    std::vector<Entry> LogEntries() {
        std::vector<Entry> entries;
        for (auto& placed : station_log::record::EntriesAfter(logFolder_, 0)) entries.push_back(placed.entry);
        return entries;
    }
    // The lock is there because problems may be said on a thread other than the test's, while the
    // test reads the list.
    std::function<void(const std::string&)> Say() {
        return [this](const std::string& line) {
            const std::lock_guard lock(problemsMutex_);
            problems_.push_back(line);
        };
    }
};

TEST_F(StationMonitoringTest, EntriesArriveAsTheLogHoldsThemAndOnlyOnceAcrossARestart) {
    const auto file = Configure(kPanelPassword);
    {
        StationMonitoring monitoring(file, logFolder_, Say());
        ASSERT_TRUE(WaitForAvailability(kOnline));  // it publishes: the broker has the panel online
        auto log = OpenLog(monitoring);
        // Held in a variable declared after the log, so that it is destroyed before both the log
        // and the monitoring.
        const auto noting = monitoring.NoteProblemsIn(*log);
        log->Append("panel started", "Kestrane 3.05", {});
        log->Append("on air", "channel 45", {147, 131, 82});
        ASSERT_TRUE(WaitForEvents(2));
        monitoring.Stop();
    }
    {
        // The second panel gets the same log folder, which is where the acknowledged position is
        // kept, and so can tell that entries 1 and 2 are already with the broker.
        StationMonitoring monitoring(file, logFolder_, Say());
        auto log = OpenLog(monitoring);
        log->Append("channel changed", "46 \"from 45\"", {83});
        ASSERT_TRUE(WaitForEvents(3));
    }
    const std::vector<Entry> entries = LogEntries();
    ASSERT_EQ(entries.size(), 3u);
    const auto events = watcher_->On(events_);
    ASSERT_EQ(events.size(), 3u);  // the second panel did not send 1 and 2 again
    // Each payload must equal the message built from the entry read back from disk, in the order
    // of the log.
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(events[i].payload, EntryMessage(entries[i]));
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// The log put back from an older copy: the broker has acknowledged more than
// it holds. Said once, on stderr and in the log, and what follows goes out.
TEST_F(StationMonitoringTest, ALogEndingBeforeTheAcknowledgedIsSaidOnceAndWhatFollowsIsPublished) {
    const auto file = Configure(kPanelPassword);
    {
        // This log has no written callback, so its entries 1 and 2 are told to no monitoring.
        StationLogOptions options;
        options.folder = logFolder_;
        options.who = {"mast-hut", "operator one"};
        StationLog copy(std::move(options));
        copy.Append("panel started", "Kestrane 3.05", {});
        copy.Append("on air", "channel 45", {147, 131, 82});
    }
    // Puts the acknowledged position at 40 while the log ends at 2. The call returns an empty
    // string on success.
    ASSERT_EQ(WriteAcknowledged(logFolder_, 40), "");
    {
        StationMonitoring monitoring(file, logFolder_, Say());
        auto log = OpenLog(monitoring);
        const auto noting = monitoring.NoteProblemsIn(*log);
        // The 3 is the entry's sequence, not a number of messages: entries 1 and 2 are not sent,
        // and the checks below find two messages in all.
        ASSERT_TRUE(WaitForEvents(3));  // the problem's own entry
        monitoring.Stop();
    }
    {
        // The first panel has brought the position back in line with the log, so this one finds
        // nothing to report and publishes entry 4.
        StationMonitoring monitoring(file, logFolder_, Say());
        auto log = OpenLog(monitoring);
        log->Append("channel changed", "46 \"from 45\"", {83});
        ASSERT_TRUE(WaitForEvents(4));
    }
    const std::vector<Entry> entries = LogEntries();
    // Entries 1 and 2 come from the copy, 3 is the noted problem and 4 the channel change, so
    // index 2 below is the problem.
    ASSERT_EQ(entries.size(), 4u);
    const auto events = watcher_->On(events_);
    ASSERT_EQ(events.size(), 2u) << "the two the log held were the broker's already";
    EXPECT_EQ(events[0].payload, EntryMessage(entries[2]));
    EXPECT_EQ(events[1].payload, EntryMessage(entries[3]));
    EXPECT_EQ(Problems(),
              std::vector<std::string>{
                  "monitoring: the station log ends at sequence 2, before 40 that the broker acknowledged "
                  "(cut back, or put back from a copy); its entries from 3 on are published"})
        << "said once, not again by the next panel";
    EXPECT_EQ(entries[2].event, station_log::record::kEventMonitoringProblem);
    // The line handed to the sink has the prefix "monitoring: "; the details in the log are the
    // same text without it.
    EXPECT_EQ("monitoring: " + entries[2].details, Problems()[0]);
    // The position has come down from 40 to 4, the end of the log, and does not stay at the higher
    // number.
    EXPECT_EQ(ReadAcknowledged(logFolder_).sequence, 4u);
}

// Entries told as they are written go to the broker without a read of the
// log: the mark the broker's entries are under is raised as they are told.
TEST_F(StationMonitoringTest, EntriesToldAsTheyAreWrittenAreUnderThePublishedMark) {
    const auto file = Configure(kPanelPassword);
    StationMonitoring monitoring(file, logFolder_, Say());
    // The panel is online before the first entry is written, so both entries are told to a
    // connected monitoring.
    ASSERT_TRUE(WaitForAvailability(kOnline));
    auto log = OpenLog(monitoring);
    const auto noting = monitoring.NoteProblemsIn(*log);
    log->Append("panel started", "Kestrane 3.05", {});
    log->Append("on air", "channel 45", {147, 131, 82});
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(station_log::record::ReadPublishedMark(logFolder_).sequence, 2u);
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// No station log is opened here: the published state comes from DescribePanel, which gives the
// version and the emulator flag, and from Told, which gives the rest.
TEST_F(StationMonitoringTest, TheRecordersViewIsTheState) {
    StationMonitoring monitoring(Configure(kPanelPassword), logFolder_, Say());
    monitoring.DescribePanel("3.05", true);
    station_log::recorder::StationState told;
    told.onAir = true;
    told.channel = 46;
    told.testBar = false;
    told.fineTuning = 5;
    told.linkLost = true;
    monitoring.Told(told, "ERROR");
    // The text stops right after "updated" because the time differs from run to run; the messages
    // are matched by this prefix.
    const std::string expected =
        "{\"on_air\":true,\"channel\":46,\"test_bar\":false,\"fine_tuning\":5,\"link\":\"lost\","
        "\"status\":\"ERROR\",\"emulator\":true,\"version\":\"3.05\",\"updated\":";
    ASSERT_TRUE(watcher_->WaitFor([&](const std::vector<Message>& messages) {
        // Looks through the messages received so far and not just the newest, so a state published
        // before or after the expected one does no harm.
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Message& m) { return m.topic == state_ && m.payload.starts_with(expected); });
    })) << watcher_->Last(state_);
}

TEST_F(StationMonitoringTest, AProblemIsNotedInTheLogWithoutThePassword) {
    const std::string wrong = "wrong-password-not-to-be-seen";
    StationMonitoring monitoring(Configure(wrong), logFolder_, Say());
    auto log = OpenLog(monitoring);
    const auto noting = monitoring.NoteProblemsIn(*log);
    // Polls for at most 200 times 50 ms, ten seconds, and leaves as soon as a problem is said. If
    // none comes, the size check below fails instead of the test hanging.
    for (int i = 0; i < 200 && Problems().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stopped before the counts are taken, so that another login attempt cannot add to them
    // meanwhile.
    monitoring.Stop();
    ASSERT_EQ(Problems().size(), 1u);
    const std::vector<Entry> entries = LogEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, station_log::record::kEventMonitoringProblem);
    EXPECT_EQ("monitoring: " + entries[0].details, Problems()[0]);
    // The entry names the user whose login was refused, and the next check makes sure that the
    // password tried is nowhere in it.
    EXPECT_NE(entries[0].details.find("refused the login of \"panel\""), std::string::npos) << entries[0].details;
    EXPECT_EQ(entries[0].details.find(wrong), std::string::npos);
}

TEST_F(StationMonitoringTest, AConfigurationProblemIsNotedOnceTheLogIsOpen) {
    const auto file = Write("monitoring.conf", "broker mqtts://127.0.0.1:1\nsite bad/site\n");
    StationMonitoring monitoring(file, logFolder_, Say());
    // Checked without waiting: the constructor itself reads the file and says the problem, before
    // there is a log to note it in.
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_TRUE(Problems()[0].ends_with("; nothing is published")) << Problems()[0];
    auto log = OpenLog(monitoring);
    // The problem said earlier has been kept, and it is written to the log by the time this call
    // returns, since the entries are read straight after.
    const auto noting = monitoring.NoteProblemsIn(*log);
    const std::vector<Entry> entries = LogEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, station_log::record::kEventMonitoringProblem);
    EXPECT_EQ(entries[0].details,
              file.string() +
                  ": line 2: site \"bad/site\" may hold only letters, digits, - and _ (at most 64); "
                  "nothing is published");
}

// The configuration is valid, so the empty folder path alone is the reason for the one problem,
// which the constructor says at once.
TEST_F(StationMonitoringTest, WithoutAStationLogFolderNothingIsPublished) {
    StationMonitoring monitoring(Configure(kPanelPassword), std::filesystem::path(), Say());
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_TRUE(Problems()[0].ends_with("; nothing is published")) << Problems()[0];
    EXPECT_EQ(Problems(), std::vector<std::string>{
                              "monitoring: there is no station log folder to publish from; nothing is published"});
}

}  // namespace
}  // namespace kestrane::monitoring::testing
