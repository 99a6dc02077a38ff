// What remote operation will not act on, against the real broker with its
// access file: each command that is not to run is refused with its reason,
// posted to no one, answered and on record in the station log; a command
// under another's name never reaches the panel; a broker that lets an
// account write under another's name gets no subscription at all; a flood
// of refusals makes at most one entry a second; a broker restarted gets the
// probe and the subscription again, and a command seen before is not run again.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "monitoring/remote_link.h"
#include "station_log/recorder/remote_entries.h"
#include "tests/monitoring/remote_fixture.h"

namespace kestrane::monitoring::testing {
namespace {

using station_log::recorder::RefusalDetails;

std::string OnAirCommand(const std::string& id, SystemTime sent) {
    return CommandMessage(id, RemoteSetting::kOnAir, 1, sent);
}

std::string Sent(SystemTime moment) { return std::to_string(Milliseconds(moment)); }

struct RefusalCase {
    std::string name;
    // The publication of a command by alice (or the watcher's account), sent now.
    std::function<Publication(SystemTime now)> publication;
    std::string reason;
    std::string id = "cmd-1";  // as the entry names it
    std::string account = kAlice;
    bool stoppedFirst = false;  // the local operator stops remote commands first
    bool sentBefore = false;    // the same command was sent and run just before
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

Publication ByAlice(std::string payload) {
    return {CommandTopic(kSite, kAlice), std::move(payload), false, 10, ReplyTopic(kSite, kAlice), "correlation-1"};
}

Publication Changed(Publication publication, const std::function<void(Publication&)>& change) {
    change(publication);
    return publication;
}

class RemoteRefusalTest : public RemoteTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RemoteRefusalTest, IsAnsweredWithItsReasonPostedToNoOneAndOnRecord) {
    const RefusalCase& c = GetParam();
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    const bool watcher = c.account == kWatcherUser;
    auto client = watcher ? Operator(kWatcherUser, kWatcherPassword) : Operator(kAlice, kAlicePassword);
    const auto now = std::chrono::system_clock::now();
    std::size_t posted = 0;
    if (c.sentBefore) {
        ASSERT_EQ(client->Publish(c.publication(now)), 0);
        ASSERT_TRUE(client->WaitForReplies(1));
        posted = 1;
    }
    if (c.stoppedFirst) {
        monitoring_->StopRemote(true);
        ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kStopped));
        ASSERT_TRUE(WaitForRemoteControl("stopped"));
    }
    ASSERT_EQ(client->Publish(c.publication(now)), 0) << "the panel is subscribed";
    ASSERT_TRUE(client->WaitForReplies(posted + 1));

    EXPECT_EQ(desk_->Posted().size(), posted);
    const ReplyArrived reply = client->Replies().back();
    EXPECT_EQ(reply.topic, ReplyTopic(kSite, c.account));
    EXPECT_EQ(reply.correlationData, "correlation-1");
    const std::optional<ReadReply> read = ParseReply(reply.payload);
    ASSERT_TRUE(read) << reply.payload;
    EXPECT_EQ(read->result, RemoteResult::kRefused);
    EXPECT_EQ(read->reason, c.reason);
    EXPECT_EQ(read->id, c.id);
    const std::vector<Entry> refusals = Refusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].details, RefusalDetails(c.account, c.id, c.reason, 0));
    EXPECT_EQ(read->sequence, refusals[0].sequence);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RemoteRefusalTest,
    ::testing::Values(
        RefusalCase{"Retained",
                    [](SystemTime now) {
                        return Changed(ByAlice(OnAirCommand("cmd-1", now)), [](Publication& p) { p.retain = true; });
                    },
                    std::string(kRefusedRetained)},
        RefusalCase{"WithoutExpiry",
                    [](SystemTime now) {
                        return Changed(ByAlice(OnAirCommand("cmd-1", now)),
                                       [](Publication& p) { p.expirySeconds.reset(); });
                    },
                    std::string(kRefusedNoExpiry)},
        RefusalCase{"ExpiryTooLong",
                    [](SystemTime now) {
                        return Changed(ByAlice(OnAirCommand("cmd-1", now)),
                                       [](Publication& p) { p.expirySeconds = 60; });
                    },
                    std::string(kRefusedExpiryTooLong)},
        RefusalCase{"SentLongAgo",
                    [](SystemTime now) { return ByAlice(OnAirCommand("cmd-1", now - std::chrono::seconds(60))); },
                    std::string(kRefusedTooOld)},
        RefusalCase{"SentInTheFuture",
                    [](SystemTime now) { return ByAlice(OnAirCommand("cmd-1", now + std::chrono::seconds(60))); },
                    std::string(kRefusedAhead)},
        RefusalCase{"BadJson", [](SystemTime) { return ByAlice("{\"id\":\"cmd-1\","); }, std::string(kRefusedBadJson),
                    ""},
        RefusalCase{"UnknownKey",
                    [](SystemTime now) {
                        return ByAlice("{\"id\":\"cmd-1\",\"on_air\":true,\"volume\":3,\"sent\":" + Sent(now) + "}");
                    },
                    std::string(kRefusedUnknownKey) + " 'volume'"},
        RefusalCase{"TwoActions",
                    [](SystemTime now) {
                        return ByAlice("{\"id\":\"cmd-1\",\"on_air\":true,\"channel\":40,\"sent\":" + Sent(now) + "}");
                    },
                    std::string(kRefusedTwoActions)},
        RefusalCase{
            "OutOfRange",
            [](SystemTime now) { return ByAlice("{\"id\":\"cmd-1\",\"channel\":70,\"sent\":" + Sent(now) + "}"); },
            std::string(kRefusedOutOfRange) + " 'channel'"},
        RefusalCase{"UnlistedOperator",
                    [](SystemTime now) {
                        return Publication{CommandTopic(kSite, kWatcherUser),
                                           OnAirCommand("cmd-1", now),
                                           false,
                                           10,
                                           ReplyTopic(kSite, kWatcherUser),
                                           "correlation-1"};
                    },
                    std::string(kRefusedNotListed), "cmd-1", kWatcherUser},
        RefusalCase{"Stopped", [](SystemTime now) { return ByAlice(OnAirCommand("cmd-1", now)); },
                    std::string(kRefusedStopped), "cmd-1", kAlice, true},
        RefusalCase{"SeenBefore", [](SystemTime now) { return ByAlice(OnAirCommand("cmd-1", now)); },
                    std::string(kRefusedSeenId), "cmd-1", kAlice, false, true}),
    [](const auto& info) { return info.param.name; });

// The broker refuses it: the panel never hears of it, and answers only the
// command alice sends under her own name after it.
TEST_F(RemoteTest, ACommandUnderAnothersNameNeverReachesThePanel) {
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    auto alice = Operator(kAlice, kAlicePassword);
    const auto now = std::chrono::system_clock::now();
    Publication asBob = ByAlice(OnAirCommand("as-bob", now));
    asBob.topic = CommandTopic(kSite, kBob);
    EXPECT_EQ(alice->Publish(asBob), 0x87) << "not authorized";
    ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("own", now))), 0);
    ASSERT_TRUE(alice->WaitForReplies(1));
    EXPECT_EQ(desk_->Posted(), (std::vector<RemoteRequest>{{kAlice, "own", RemoteSetting::kOnAir, 1}}));
    EXPECT_EQ(alice->Replies().size(), 1u);
    EXPECT_EQ(Refusals().size(), 0u);
}

// Many refused commands from one account: all answered, none posted, and
// the log holds at most one refusal entry for each second they took, the
// rest counted into the entries.
TEST_F(RemoteTest, AFloodOfRefusalsMakesAtMostOneEntryASecond) {
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    auto alice = Operator(kAlice, kAlicePassword);
    constexpr std::size_t kFlood = 1000;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kFlood; ++i) alice->Send(ByAlice("not json " + std::to_string(i)));
    ASSERT_TRUE(alice->WaitForReplies(kFlood, std::chrono::seconds(50)));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(desk_->Posted().size(), 0u);
    const std::vector<Entry> refusals = Refusals();
    ASSERT_GE(refusals.size(), 1u);
    EXPECT_LE(refusals.size(), static_cast<std::size_t>(seconds.count()) + 1);
    for (std::size_t i = 1; i < refusals.size(); ++i)
        EXPECT_NE(refusals[i].details.find(" more refused since the last such entry"), std::string::npos)
            << refusals[i].details;
}

// The broker restarted: the panel probes and subscribes again on the new
// connection, and the command it ran before is refused as seen.
TEST_F(RemoteTest, ABrokerRestartedGetsTheProbeAgainAndNothingRunsTwice) {
    StartPanel();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    const auto now = std::chrono::system_clock::now();
    {
        auto alice = Operator(kAlice, kAlicePassword);
        ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("before", now))), 0);
        ASSERT_TRUE(alice->WaitForReplies(1));
    }
    broker_->Stop();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kOff)) << "no command can come while the broker is away";
    broker_->Start();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    auto alice = Operator(kAlice, kAlicePassword);
    ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("before", now))), 0);
    ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("after", now))), 0);
    ASSERT_TRUE(alice->WaitForReplies(2));
    EXPECT_EQ(desk_->Posted(), (std::vector<RemoteRequest>{{kAlice, "before", RemoteSetting::kOnAir, 1},
                                                           {kAlice, "after", RemoteSetting::kOnAir, 1}}));
    const auto replies = alice->Replies();
    EXPECT_EQ(ParseReply(replies[0].payload)->reason, kRefusedSeenId);
    EXPECT_EQ(ParseReply(replies[1].payload)->result, RemoteResult::kDone);
}

// The window answers a command only after the connection it came on has
// gone: its refusal is on record, but no reply is sent late on the next.
TEST_F(RemoteTest, AnAnswerAfterItsConnectionWentIsRecordedButNotSent) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    StartPanel("remote-control yes\noperators alice bob\n", [released](const RemoteRequest& request) {
        if (request.commandId != "slow") return Scripted(request);
        released.wait();
        return RemoteAnswer{RemoteResult::kRefused, "the panel is closing", std::nullopt};
    });
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    const auto now = std::chrono::system_clock::now();
    {
        auto alice = Operator(kAlice, kAlicePassword);
        ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("slow", now))), 0);
    }
    broker_->Stop();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kOff));
    broker_->Start();
    ASSERT_TRUE(desk_->WaitForShown(RemoteControl::kAccepted));
    auto alice = Operator(kAlice, kAlicePassword);
    release.set_value();
    ASSERT_EQ(alice->Publish(ByAlice(OnAirCommand("next", now))), 0);
    ASSERT_TRUE(alice->WaitForReplies(1));
    EXPECT_EQ(desk_->Posted(), (std::vector<RemoteRequest>{{kAlice, "slow", RemoteSetting::kOnAir, 1},
                                                           {kAlice, "next", RemoteSetting::kOnAir, 1}}));
    const auto replies = alice->Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(ParseReply(replies[0].payload)->id, "next") << "the answers are taken in order: slow's went first";
    const std::vector<Entry> refusals = Refusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].details, RefusalDetails(kAlice, "slow", "the panel is closing", 0));
}

}  // namespace
}  // namespace kestrane::monitoring::testing
