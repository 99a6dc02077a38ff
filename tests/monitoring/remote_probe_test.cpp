// Whether remote control is taken on a connection, and what the state and
// the window's desk say of it: MQTT v5 and the command subscription only
// when configured and the broker refused the probe; a broker that lets the
// panel's account write under another name is said once, noted in the log,
// and gets no subscription; the local operator's stop and resume.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitoring/configuration.h"
#include "tests/monitoring/remote_fixture.h"

namespace kestrane::monitoring::testing {
namespace {

// What the broker's log shows of the panel's connection and subscription.
const std::string kSubscription = CommandSubscription(kSite) + " (QoS 1)";
// The parenthesis is left open on purpose, so the search does not depend on what the broker's log
// prints after the protocol.
std::string ConnectedWith(const std::string& protocol) { return "as kestrane-" + std::string(kSite) + " (" + protocol; }

// Follows one connection from accepted to stopped and back. At each step both places are checked,
// what the desk was shown and what the broker's watcher received, since either could lag behind
// the other.
TEST_F(RemoteTest, TheStateAndTheDeskSayWhatRemoteControlIs) {
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    ASSERT_TRUE(WaitForRemoteControl("accepted"));
    // Taken after the wait above has succeeded, so there is a view to take. It is a copy, and
    // later views do not change it.
    const RemoteControlView view = desk_->Shown().back();
    EXPECT_EQ(view.broker, "mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()));
    EXPECT_EQ(view.operators, (std::vector<std::string>{kAlice, kBob}));
    EXPECT_NE(broker_->Log().find(ConnectedWith("p5")), std::string::npos) << "MQTT v5";
    EXPECT_NE(broker_->Log().find(kSubscription), std::string::npos);

    monitoring_->StopRemote(true);
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kStopped));
    ASSERT_TRUE(WaitForRemoteControl("stopped"));
    monitoring_->StopRemote(false);
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    // The newest state was "stopped" a moment ago, so this can be met just by a state published
    // after the resume.
    ASSERT_TRUE(WaitForRemoteControl("accepted"));
    // The broker's refusal of the probe is the wanted outcome, so it must not be told as a
    // problem.
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

struct Unconfigured {
    std::string name;
    std::string lines;
};

void PrintTo(const Unconfigured& c, std::ostream* os) { *os << c.name; }

// RemoteTest already derives from GoogleTest's Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class RemoteUnconfiguredTest : public RemoteTest, public ::testing::WithParamInterface<Unconfigured> {};

// As before remote operation: MQTT 3.1.1 and nothing subscribed.
TEST_P(RemoteUnconfiguredTest, SubscribesNothingAndSaysOff) {
    StartPanel(GetParam().lines);
    ASSERT_TRUE(WaitForAvailability(kOnline));
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kOff));
    ASSERT_TRUE(WaitForRemoteControl("off"));
    EXPECT_NE(broker_->Log().find(ConnectedWith("p2")), std::string::npos) << "MQTT 3.1.1";
    // Finding nothing proves little on its own. The waits above make sure the panel is online and
    // has settled on off before the log is searched.
    EXPECT_EQ(broker_->Log().find(kSubscription), std::string::npos);
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// Two ways to be without remote control: no lines, and an explicit no that stands even though an
// operator is named.
INSTANTIATE_TEST_SUITE_P(Remote, RemoteUnconfiguredTest,
                         ::testing::Values(Unconfigured{"NotAskedFor", ""},
                                           Unconfigured{"SaidNo", "remote-control no\noperators alice\n"}),
                         [](const auto& info) { return info.param.name; });

struct LaxBroker {
    std::string name;
    BrokerAccess access;
};

void PrintTo(const LaxBroker& c, std::ostream* os) { *os << c.name; }

class RemoteProbeTest : public RemoteTest, public ::testing::WithParamInterface<LaxBroker> {
protected:
    // Runs after RemoteTest's constructor, so the row's access replaces kOwnNames before the
    // broker fixture is set up.
    RemoteProbeTest() { access_ = GetParam().access; }
};

// Both rows must end the same way: refused in the desk and in the state, no subscription, one
// problem told and one log entry.
TEST_P(RemoteProbeTest, ABrokerThatTakesACommandUnderAnotherNameGetsNoSubscription) {
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kRefused));
    ASSERT_TRUE(WaitForRemoteControl("refused"));
    EXPECT_EQ(broker_->Log().find(kSubscription), std::string::npos);
    const std::vector<std::string> problems = Problems();
    // Must stop the test on failure, because problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
    // line begins with this text. What stands between this beginning and the ending checked below
    // is left open.
    EXPECT_EQ(problems[0].rfind("monitoring: the broker at mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()) +
                                    " lets the account 'panel' publish under another operator's name",
                                0),
              0u)
        << problems[0];
    EXPECT_TRUE(
        problems[0].ends_with(": remote commands are refused; give the broker an access file with "
                              "'pattern write kestrane/+/command/%u'"))
        << problems[0];
    // Reads the whole log, not just problem entries. A size of 1 therefore also shows that
    // starting the panel wrote nothing else and that the problem was noted once.
    std::vector<Entry> noted;
    for (auto& placed : station_log::record::EntriesAfter(logFolder_, 0)) noted.push_back(placed.entry);
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].event, station_log::record::kEventMonitoringProblem);
    // The log entry holds the same text without the "monitoring: " in front, so it is put back for
    // the comparison.
    EXPECT_EQ("monitoring: " + noted[0].details, problems[0]);
    EXPECT_EQ(desk_->Posted(), std::vector<RemoteRequest>{});
}

INSTANTIATE_TEST_SUITE_P(Remote, RemoteProbeTest,
                         ::testing::Values(LaxBroker{"WithoutAnAccessFile", BrokerAccess::kEveryone},
                                           LaxBroker{"PanelMayWriteEveryCommand", BrokerAccess::kPanelWritesCommands}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::monitoring::testing
