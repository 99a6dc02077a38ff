// Remote operation on monitoring's side, against the real broker with TLS,
// a password file and an access file: a command a listed operator sends is
// posted to the window's desk and answered on the operator's reply topic,
// with the desk's result and the entry it made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_log/recorder/remote_entries.h"
#include "tests/monitoring/remote_fixture.h"

namespace kestrane::monitoring::testing {
namespace {

using station_log::recorder::RefusalDetails;

// One row of the table: the command an operator sends, and the result and reason the reply must
// carry back. The name becomes the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct CommandCase {
    std::string name;
    RemoteSetting setting;
    int value;
    RemoteResult result;
    std::string reason;
};

// GoogleTest finds this overload by argument lookup, so a failing row is printed by its name
// instead of as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class RemoteCommandTest : public RemoteTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RemoteCommandTest, IsPostedToTheDeskAndAnsweredOnTheOperatorsReplyTopic) {
    const CommandCase& c = GetParam();
    StartPanel();
    // The command waits until the desk has been shown that remote control is accepted; sent
    // sooner, it could reach the broker before the panel has subscribed.
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    auto alice = Operator(kAlice, kAlicePassword);
    const int acknowledged =
        alice->Publish(Command(kAlice, CommandMessage("cmd-1", c.setting, c.value, std::chrono::system_clock::now())));
    // In MQTT v5 a broker may acknowledge a message that matched no subscriber with reason code
    // 16, so 0 says more than that the message arrived.
    ASSERT_EQ(acknowledged, 0) << "the panel is subscribed";
    ASSERT_TRUE(alice->WaitForReplies(1));

    // Comparing the whole vector also catches a command posted twice, not just one with wrong
    // fields.
    EXPECT_EQ(desk_->Posted(), (std::vector<RemoteRequest>{{kAlice, "cmd-1", c.setting, c.value}}));
    const ReplyArrived reply = alice->Replies().at(0);
    EXPECT_EQ(reply.topic, ReplyTopic(kSite, kAlice));
    EXPECT_EQ(reply.correlationData, "correlation-1");
    const std::optional<ReadReply> read = ParseReply(reply.payload);
    ASSERT_TRUE(read) << reply.payload;
    EXPECT_EQ(read->id, "cmd-1");
    EXPECT_EQ(read->result, c.result);
    EXPECT_EQ(read->reason, c.reason);
    EXPECT_NE(reply.payload.find("\"remote_control\":\"accepted\""), std::string::npos) << reply.payload;
    const std::vector<Entry> refusals = Refusals();
    // The reply's sequence has two sources. For a refusal it must be that of the entry found in
    // the log; for done and already it must be the one the scripted desk gave, and the log must
    // hold no refusal.
    if (c.result == RemoteResult::kRefused) {
        ASSERT_EQ(refusals.size(), 1u) << "the window's refusal is on record";
        EXPECT_EQ(refusals[0].details, RefusalDetails(kAlice, "cmd-1", c.reason, 0));
        EXPECT_EQ(read->sequence, refusals[0].sequence);
    } else {
        EXPECT_EQ(refusals.size(), 0u);
        EXPECT_EQ(read->sequence, Scripted({kAlice, "cmd-1", c.setting, c.value}).sequence);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RemoteCommandTest,
    ::testing::Values(CommandCase{"OnAir", RemoteSetting::kOnAir, 1, RemoteResult::kDone, ""},
                      CommandCase{"OffAir", RemoteSetting::kOnAir, 0, RemoteResult::kDone, ""},
                      CommandCase{"Channel", RemoteSetting::kChannel, 50, RemoteResult::kDone, ""},
                      CommandCase{"TestBar", RemoteSetting::kTestBar, 1, RemoteResult::kDone, ""},
                      CommandCase{"FineTuning", RemoteSetting::kFineTuning, 5, RemoteResult::kDone, ""},
                      CommandCase{"FineTuningAlready", RemoteSetting::kFineTuning, 0, RemoteResult::kAlready, ""},
                      CommandCase{"RefusedByTheWindow", RemoteSetting::kChannel, 30, RemoteResult::kRefused,
                                  "off the air: a channel would not be sent"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::monitoring::testing
