// Remote operation's other messages and memories: the reply as the panel
// writes it and kestrane-remote reads it, the topics and the operator a
// command's topic names, the ids seen within the window, the pace of
// refusal entries.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "monitoring/remote_messages.h"

namespace kestrane::monitoring {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed moment, so the expected strings and the written ones carry the same time and no test
// depends on the clock.
const auto kUpdated = std::chrono::system_clock::time_point(milliseconds(1797632899123));  // 2026-12-18

// Only the four parameters vary; the other fields stay fixed, so "ON AIR" is there even with onAir
// false. Told(false, 69, true, 7) is still expected to read "off the air, channel 69, test bar on,
// fine tuning 7", which shows that the wording follows onAir and not that text.
PanelState Told(bool onAir, int channel, bool testBar, int fineTuning) {
    return PanelState{onAir, channel, testBar, fineTuning, true, "ON AIR", false, "3.05"};
}

// Compares whole strings, so the order of the keys is pinned too. The state goes in as the nested
// object StateMessage makes, not as a quoted string.
TEST(ReplyMessage, HoldsTheAnswerAndTheStateMessage) {
    const PanelState state = Told(true, 46, false, 3);
    EXPECT_EQ(
        ReplyMessage("c1", RemoteAnswer{RemoteResult::kDone, "", 12}, state, kUpdated),
        R"({"id":"c1","result":"done","reason":null,"state":)" + StateMessage(state, kUpdated) + R"(,"sequence":12})");
    // What is missing is written as null and not left out: the empty id here, the sequence that is
    // nullopt, and in the reply above the empty reason.
    EXPECT_EQ(ReplyMessage("", RemoteAnswer{RemoteResult::kRefused, "no id", std::nullopt}, state, kUpdated),
              R"({"id":null,"result":"refused","reason":"no id","state":)" + StateMessage(state, kUpdated) +
                  R"(,"sequence":null})");
}

// The id, answer and state go into ReplyMessage; stateText is the wording ParseReply is expected
// to make of the state object, as the message itself has no such key.
struct ReplyCase {
    std::string name;
    std::string id;
    RemoteAnswer answer;
    PanelState state;
    std::string stateText;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failed case, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyRoundTrip : public ::testing::TestWithParam<ReplyCase> {};

// An empty id or reason travels as null and must come back as an empty string, while a sequence of
// nullopt must come back as nullopt and not as 0. The ASSERT ends the test before an empty
// optional is dereferenced.
TEST_P(ReplyRoundTrip, ReadsBackAsWritten) {
    const ReplyCase& c = GetParam();
    const auto read = ParseReply(ReplyMessage(c.id, c.answer, c.state, kUpdated));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, c.id);
    EXPECT_EQ(read->result, c.answer.result);
    EXPECT_EQ(read->reason, c.answer.reason);
    EXPECT_EQ(read->sequence, c.answer.sequence);
    EXPECT_EQ(read->stateText, c.stateText);
}

// Clears linkOk on an otherwise complete state: the last known values must still be told, with
// "the module does not answer" added after them.
PanelState LinkLost() {
    PanelState state = Told(false, 21, true, 0);
    state.linkOk = false;
    return state;
}

// Each case strains one part of the trip: quotes and non-ASCII text need right escaping, and a
// default PanelState must read as "not told yet" and not as zeros. 9007199254740992 is 2^53, the
// end of the range in which a double holds each whole number exactly. In ModuleNotAnswering the
// same words come by two ways, as the answer's reason and, through linkOk, at the end of
// stateText.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyRoundTrip,
    ::testing::Values(ReplyCase{"Done",
                                "c1",
                                {RemoteResult::kDone, "", 12},
                                Told(true, 46, false, 3),
                                "on air, channel 46, test bar off, fine tuning 3"},
                      ReplyCase{"Already",
                                "A-b_9",
                                {RemoteResult::kAlready, "", std::nullopt},
                                Told(false, 69, true, 7),
                                "off the air, channel 69, test bar on, fine tuning 7"},
                      ReplyCase{"RefusedWithQuotes",
                                "c2",
                                {RemoteResult::kRefused, "unknown key 'say \"hi\" – ✓'", std::nullopt},
                                Told(true, 46, false, 3),
                                "on air, channel 46, test bar off, fine tuning 3"},
                      ReplyCase{"RefusedWithoutId",
                                "",
                                {RemoteResult::kRefused, "not a JSON object", std::nullopt},
                                PanelState{},
                                "on or off the air not told yet, channel not told yet, test bar not told yet, "
                                "fine tuning not told yet"},
                      ReplyCase{"LargestSequence",
                                "c3",
                                {RemoteResult::kDone, "", 9007199254740992ULL},
                                Told(true, 46, false, 3),
                                "on air, channel 46, test bar off, fine tuning 3"},
                      ReplyCase{"ModuleNotAnswering",
                                "c4",
                                {RemoteResult::kRefused, "the module does not answer", std::nullopt},
                                LinkLost(),
                                "off the air, channel 21, test bar on, fine tuning 0, the module does not answer"}),
    [](const auto& info) { return info.param.name; });

// The keys stand in another order than ReplyMessage writes them, and unknown ones are skipped
// whole, even with an object and an array inside. Reason and state are absent, which is no error:
// without a state, stateText is empty.
TEST(ParseReply, ToleratesKeysItDoesNotKnow) {
    const auto read = ParseReply(R"({"result":"already","id":"c1","later":{"x":[1,2]},"sequence":5,"extra":null})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->result, RemoteResult::kAlready);
    EXPECT_EQ(read->id, "c1");
    EXPECT_EQ(read->sequence, 5U);
    EXPECT_EQ(read->stateText, "");
}

class UnreadableReply : public ::testing::TestWithParam<std::string> {};

TEST_P(UnreadableReply, IsNoReply) { EXPECT_EQ(ParseReply(GetParam()), std::nullopt) << GetParam(); }

// Only result is indispensable: an object with just an id is no reply, nor is one whose result is
// an unknown word or not a string. The last payload begins with a complete object, but the text
// after it spoils the whole.
INSTANTIATE_TEST_SUITE_P(Payloads, UnreadableReply,
                         ::testing::Values("", "{", "[]", "\"done\"", R"({"id":"c1"})", R"({"result":"maybe"})",
                                           R"({"result":true})", R"({"result":"done"} x)"));

// In a subscription "+" stands for exactly one topic level, so one subscription takes in the
// commands of all operators of the site.
TEST(RemoteTopics, AreUnderTheSite) {
    EXPECT_EQ(CommandTopic("alpine-7", "alice"), "kestrane/alpine-7/command/alice");
    EXPECT_EQ(CommandSubscription("alpine-7"), "kestrane/alpine-7/command/+");
    EXPECT_EQ(ReplyTopic("alpine-7", "alice"), "kestrane/alpine-7/reply/alice");
}

// An operatorName of nullopt means that the topic names no operator.
struct TopicCase {
    std::string topic;
    std::optional<std::string> operatorName;
};

class CommandTopicOperator : public ::testing::TestWithParam<TopicCase> {};

TEST_P(CommandTopicOperator, IsTheOneLevelAfterCommand) {
    EXPECT_EQ(OperatorOfCommandTopic("alpine-7", GetParam().topic), GetParam().operatorName) << GetParam().topic;
}

// The site must match as a whole level, so neither alpine-70 nor alpine passes for alpine-7. A
// name may hold non-ASCII letters but no wildcard character, no further level and no NUL. The
// length 29 is 26 characters up to the last slash plus the three of a, NUL and b; without it the
// string would end at the NUL and become the valid name "a".
INSTANTIATE_TEST_SUITE_P(Topics, CommandTopicOperator,
                         ::testing::Values(TopicCase{"kestrane/alpine-7/command/alice", "alice"},
                                           TopicCase{"kestrane/alpine-7/command/Zoë", "Zoë"},
                                           TopicCase{"kestrane/alpine-7/command/", std::nullopt},
                                           TopicCase{"kestrane/alpine-7/command", std::nullopt},
                                           TopicCase{"kestrane/alpine-7/command/alice/x", std::nullopt},
                                           TopicCase{"kestrane/alpine-7/command/+", std::nullopt},
                                           TopicCase{"kestrane/alpine-7/command/#", std::nullopt},
                                           TopicCase{"kestrane/alpine-7/command/al+ce", std::nullopt},
                                           TopicCase{std::string("kestrane/alpine-7/command/a\0b", 29), std::nullopt},
                                           TopicCase{"kestrane/alpine-7/reply/alice", std::nullopt},
                                           TopicCase{"kestrane/alpine-70/command/alice", std::nullopt},
                                           TopicCase{"kestrane/alpine/command/alice", std::nullopt},
                                           TopicCase{"/kestrane/alpine-7/command/alice", std::nullopt}));

struct IdCase {
    std::string id;
    bool valid;
};

class CommandId : public ::testing::TestWithParam<IdCase> {};

TEST_P(CommandId, IsLettersDigitsDashAndUnderscore) { EXPECT_EQ(IsCommandId(GetParam().id), GetParam().valid); }

// Lengths of 1 and 64 are the ends of the valid range, with 0 and 65 just outside it. Letters
// means ASCII letters, so "é" fails. The explicit length 2 keeps the NUL in the string, which
// would otherwise be the valid id "a".
INSTANTIATE_TEST_SUITE_P(Ids, CommandId,
                         ::testing::Values(IdCase{"a", true}, IdCase{"Az09-_", true},
                                           IdCase{std::string(64, '7'), true}, IdCase{"", false},
                                           IdCase{std::string(65, '7'), false}, IdCase{"a b", false},
                                           IdCase{"a.b", false}, IdCase{"a/b", false}, IdCase{"é", false},
                                           IdCase{std::string("a\0", 2), false}));

// Time is passed into each call, so the tests step through the window without sleeping.
const SystemTime kNow{seconds(1797632899)};

// The window runs from the time an id was accepted, and a refused repeat does not extend it. c1 is
// accepted at 0 s and refused at 1 s and at 20 s, yet at 20.001 s it counts as new, and from then
// a fresh window runs.
TEST(SeenCommandIds, RefusesAnIdAgainWithinTheWindowOnly) {
    SeenCommandIds seen(seconds(20));
    EXPECT_TRUE(seen.FirstTime("alice", "c1", kNow));
    EXPECT_FALSE(seen.FirstTime("alice", "c1", kNow + seconds(1)));
    EXPECT_FALSE(seen.Full());
    EXPECT_TRUE(seen.FirstTime("bob", "c1", kNow + seconds(1))) << "another operator's id of the same text";
    EXPECT_TRUE(seen.FirstTime("alice", "c2", kNow + seconds(1)));
    EXPECT_FALSE(seen.FirstTime("alice", "c1", kNow + seconds(20))) << "at the window's end still seen";
    EXPECT_TRUE(seen.FirstTime("alice", "c1", kNow + seconds(20) + milliseconds(1))) << "past the window, forgotten";
    EXPECT_FALSE(seen.FirstTime("alice", "c1", kNow + seconds(21))) << "and kept again";
}

// Each pair of calls joins to the same text, "abc" and then "1:ab". A key made by simply putting
// operator and id together, even with a colon in use, would take the second of a pair for a
// repeat.
TEST(SeenCommandIds, KeepsOperatorAndIdApart) {
    SeenCommandIds seen(seconds(20));
    EXPECT_TRUE(seen.FirstTime("ab", "c", kNow));
    EXPECT_TRUE(seen.FirstTime("a", "bc", kNow));
    EXPECT_TRUE(seen.FirstTime("1:a", "b", kNow));
    EXPECT_TRUE(seen.FirstTime("1", ":ab", kNow));
}

// The ids are accepted one millisecond apart, so they also leave the window one by one. When there
// is no room a new id is refused, because dropping an old one would let that command run a second
// time.
TEST(SeenCommandIds, WhenFullRefusesNewIdsAndForgetsNone) {
    SeenCommandIds seen(seconds(20));
    for (std::size_t i = 0; i < kMostCommandIds; ++i) {
        ASSERT_TRUE(seen.FirstTime("alice", "c" + std::to_string(i), kNow + milliseconds(i))) << i;
    }
    EXPECT_FALSE(seen.FirstTime("alice", "new", kNow + seconds(5)));
    // Full() tells why the latest FirstTime said no: true for want of room, false for a repeat.
    EXPECT_TRUE(seen.Full());
    EXPECT_FALSE(seen.FirstTime("alice", "c0", kNow + seconds(5))) << "the oldest is still seen";
    EXPECT_FALSE(seen.Full()) << "a repeat, not a full window";
    // Once the first ones are past the window, room is made for new ones.
    EXPECT_TRUE(seen.FirstTime("alice", "new", kNow + seconds(20) + milliseconds(2)));
    EXPECT_FALSE(seen.Full());
    // At 20.002 s c0 and c1 are 20.002 s and 20.001 s old and gone, but c2 is exactly 20 s old and
    // so still seen.
    EXPECT_FALSE(seen.FirstTime("alice", "c2", kNow + seconds(20) + milliseconds(2)));
}

using Steady = std::chrono::steady_clock::time_point;
const Steady kStart{seconds(1000)};

// The second is measured from the operator's last entry, not from the last refusal, so a steady
// stream still gets its entries. The lambda turns a Turn into a pair that EXPECT_EQ can compare
// and print; where no entry is due, only that is checked and not the count.
TEST(RefusalPace, OneEntryASecondPerOperatorCountingTheRest) {
    RefusalPace pace;
    const auto turn = [&pace](std::string_view name, Steady now) {
        const RefusalPace::Turn t = pace.Next(name, now);
        return std::make_pair(t.entry, t.unrecorded);
    };
    EXPECT_EQ(turn("alice", kStart), std::make_pair(true, std::size_t{0}));
    EXPECT_EQ(turn("alice", kStart + milliseconds(1)).first, false);
    EXPECT_EQ(turn("bob", kStart + milliseconds(2)), std::make_pair(true, std::size_t{0})) << "each operator apart";
    EXPECT_EQ(turn("alice", kStart + milliseconds(500)).first, false);
    EXPECT_EQ(turn("alice", kStart + milliseconds(999)).first, false);
    // The three are the refusals at 1, 500 and 999 ms. The entry takes the count with it and
    // starts again from zero: the one at 5 s reports only the refusal at 1999 ms, the one at 7 s
    // none.
    EXPECT_EQ(turn("alice", kStart + seconds(1)), std::make_pair(true, std::size_t{3})) << "a second after its entry";
    EXPECT_EQ(turn("alice", kStart + milliseconds(1999)).first, false);
    EXPECT_EQ(turn("alice", kStart + seconds(5)), std::make_pair(true, std::size_t{1}));
    EXPECT_EQ(turn("alice", kStart + seconds(7)), std::make_pair(true, std::size_t{0}));
}

// The calls after the loop come within a second of the operators' earlier entries, so an entry for
// op0 or op1 can only mean that its record was dropped. Each return pushes out the next oldest:
// newcomer drops op0, op0 drops op1 and op1 drops op2, which is why op3 is the first one sure to
// be kept.
TEST(RefusalPace, PastItsCapForgetsTheQuietestOperator) {
    RefusalPace pace;
    for (std::size_t i = 0; i < kMostPacedOperators; ++i) {
        ASSERT_TRUE(pace.Next("op" + std::to_string(i), kStart + milliseconds(i)).entry) << i;
    }
    EXPECT_TRUE(pace.Next("newcomer", kStart + milliseconds(300)).entry);
    EXPECT_TRUE(pace.Next("op0", kStart + milliseconds(400)).entry) << "the quietest was forgotten";
    EXPECT_TRUE(pace.Next("op1", kStart + milliseconds(401)).entry) << "forgotten to make room for op0";
    EXPECT_FALSE(pace.Next("op3", kStart + milliseconds(402)).entry) << "the others kept";
    EXPECT_FALSE(pace.Next("newcomer", kStart + milliseconds(403)).entry);
}

}  // namespace
}  // namespace kestrane::monitoring
