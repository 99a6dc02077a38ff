// Remote operation's messages: a table of commands as they arrive and what
// each is read as or why it is refused, the command the tool writes read
// back for every value, the reply read back by the tool, the topics, and
// the replay window's and the refusal pace's edges.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "monitoring/remote_messages.h"

namespace kestrane::monitoring {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Far below 2^53, so the value stays exact even when a JSON reader keeps numbers as doubles.
constexpr std::int64_t kSentMs = 1797632899123;  // 2026-12-18T22:28:19.123Z
const SystemTime kSentAt{milliseconds(kSentMs)};
// The table's edges hang on this: an expiry of 10 and a sent time 10000 ms away pass, while 11 and
// 10001 ms are refused.
constexpr seconds kMaxAge{10};

// Refusals about one key end with that key in single quotes: for "colour" the fixed reason is
// followed by a space and 'colour'. Keys that are escaped or shortened must be passed here as they
// are shown, not as they were sent.
std::string Reason(std::string_view reason, std::string_view quotedKey) {
    return std::string(reason) + " '" + std::string(quotedKey) + "'";
}

// A command's members with "sent" added.
std::string Sent(const std::string& members) { return "{" + members + ",\"sent\":" + std::to_string(kSentMs) + "}"; }

// One payload with the way it arrived. A request set here means it must be accepted, and then
// reason and id are not looked at.
struct CommandCase {
    std::string name;
    std::string payload;
    std::optional<RemoteRequest> request;  // accepted as this
    std::string reason = {};               // refused for this
    // Left empty where the refusal can give no id: the payload is too large or cannot be read as
    // an object, or the id is missing or malformed. Otherwise the id is expected back even in a
    // refusal, so the sender can match it to the command.
    std::string id = {};                   // the refusal's id
    bool retained = false;
    // In seconds, and equal to kMaxAge by default, the longest accepted. No value stands for a
    // message that carries no expiry, which is refused for the same reason as an expiry of 0.
    std::optional<std::uint32_t> expiry = 10;
    // Added to the sent time to give the arrival. A negative value makes the command arrive before
    // it was sent, as when the sender's clock runs ahead.
    milliseconds arrivedAfterSent{500};
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// The operator is alice because the test puts that name on the arrived command; it is not taken
// from the payload.
RemoteRequest Asked(RemoteSetting setting, int value, std::string id = "c1") {
    return RemoteRequest{"alice", std::move(id), setting, value};
}

class CommandReading : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandReading, GivesTheRequestOrWhyItIsRefused) {
    const CommandCase& c = GetParam();
    // The arrival time is computed from kSentAt, so no row depends on the clock of the machine
    // running the tests.
    const ArrivedCommand arrived{
        "alice", c.payload, c.retained, c.expiry, std::nullopt, std::nullopt, kSentAt + c.arrivedAfterSent};
    const auto read = ReadCommand(arrived, kMaxAge);
    if (c.request) {
        // The text after << is evaluated when the assertion fails, and the variant holds a refusal
        // then. On success std::get for a refusal would throw, so it must not be moved out of this
        // line.
        ASSERT_TRUE(std::holds_alternative<RemoteRequest>(read)) << std::get<CommandRefusal>(read).reason;
        EXPECT_EQ(std::get<RemoteRequest>(read), *c.request);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CommandRefusal>(read)) << "accepted";
    EXPECT_EQ(std::get<CommandRefusal>(read).reason, c.reason);
    // The id is checked apart from the reason, as a refusal can be right in its wording and still
    // lose the id.
    EXPECT_EQ(std::get<CommandRefusal>(read).id, c.id);
}

// The plain accepted command. Rows about expiry, retention and age reuse it unchanged, so nothing
// but the way it arrived can explain their refusal.
const std::string kOnAir = Sent(R"("id":"c1","on_air":true)");
// The longest id accepted; the row IdTooLong adds one x to make 65.
const std::string kLongId(64, 'x');

INSTANTIATE_TEST_SUITE_P(
    Payloads, CommandReading,
    ::testing::Values(
        CommandCase{"OnAir", kOnAir, Asked(RemoteSetting::kOnAir, 1)},
        CommandCase{"OffAir", Sent(R"("id":"c1","on_air":false)"), Asked(RemoteSetting::kOnAir, 0)},
        CommandCase{"LowestChannel", Sent(R"("id":"c1","channel":21)"), Asked(RemoteSetting::kChannel, 21)},
        CommandCase{"HighestChannel", Sent(R"("id":"c1","channel":69)"), Asked(RemoteSetting::kChannel, 69)},
        CommandCase{"ChannelWrittenWithAPoint", Sent(R"("id":"c1","channel":46.0)"),
                    Asked(RemoteSetting::kChannel, 46)},
        CommandCase{"TestBarOn", Sent(R"("id":"c1","test_bar":true)"), Asked(RemoteSetting::kTestBar, 1)},
        CommandCase{"TestBarOff", Sent(R"("id":"c1","test_bar":false)"), Asked(RemoteSetting::kTestBar, 0)},
        CommandCase{"LowestFineTuning", Sent(R"("id":"c1","fine_tuning":0)"), Asked(RemoteSetting::kFineTuning, 0)},
        CommandCase{"HighestFineTuning", Sent(R"("id":"c1","fine_tuning":7)"), Asked(RemoteSetting::kFineTuning, 7)},
        CommandCase{"LongestId", Sent(R"("id":")" + kLongId + R"(","on_air":true)"),
                    Asked(RemoteSetting::kOnAir, 1, kLongId)},
        CommandCase{"SpacedAndReordered",
                    " {\n \"sent\" : " + std::to_string(kSentMs) + " ,\t\"on_air\": true, \"id\": \"A-b_9\" }\n",
                    Asked(RemoteSetting::kOnAir, 1, "A-b_9")},
        CommandCase{"EscapedKey", Sent(R"("\u0069d":"c1","on_air":true)"), Asked(RemoteSetting::kOnAir, 1)},
        CommandCase{"SentMaxAgeAgo", kOnAir, Asked(RemoteSetting::kOnAir, 1), "", "", false, 10, seconds(10)},
        CommandCase{"SentMaxAgeAhead", kOnAir, Asked(RemoteSetting::kOnAir, 1), "", "", false, 10, -seconds(10)},
        CommandCase{"ShortestExpiry", kOnAir, Asked(RemoteSetting::kOnAir, 1), "", "", false, 1},
        CommandCase{"TooLarge", Sent(R"("id":"c1","on_air":true,"pad":")" + std::string(1024, ' ') + "\""),
                    std::nullopt, std::string(kRefusedTooLarge)},
        CommandCase{"Retained", kOnAir, std::nullopt, std::string(kRefusedRetained), "c1", true},
        CommandCase{"RetainedBadJson", "{", std::nullopt, std::string(kRefusedRetained), "", true},
        CommandCase{"NoExpiry", kOnAir, std::nullopt, std::string(kRefusedNoExpiry), "c1", false, std::nullopt},
        CommandCase{"ExpiryZero", kOnAir, std::nullopt, std::string(kRefusedNoExpiry), "c1", false, 0},
        CommandCase{"ExpiryPastMaxAge", kOnAir, std::nullopt, std::string(kRefusedExpiryTooLong), "c1", false, 11},
        CommandCase{"SentTooLongAgo", kOnAir, std::nullopt, std::string(kRefusedTooOld), "c1", false, 10,
                    milliseconds(10001)},
        CommandCase{"SentTooFarAhead", kOnAir, std::nullopt, std::string(kRefusedAhead), "c1", false, 10,
                    milliseconds(-10001)},
        CommandCase{"SentYearsAhead", R"({"id":"c1","on_air":true,"sent":17976132899123})", std::nullopt,
                    std::string(kRefusedAhead), "c1"},
        CommandCase{"SentAtTheLargestExactNumber", R"({"id":"c1","on_air":true,"sent":9007199254740992})", std::nullopt,
                    std::string(kRefusedAhead), "c1"},
        CommandCase{"Unfinished", "{\"id\":\"c1\"", std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"Empty", "", std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"AnArray", "[1]", std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"AString", "\"on_air\"", std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"TextAfterTheObject", kOnAir + " x", std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"TwoObjects", kOnAir + kOnAir, std::nullopt, std::string(kRefusedBadJson)},
        CommandCase{"NulAfterTheObject", kOnAir + std::string(1, '\0') + "x", std::nullopt,
                    std::string(kRefusedBadJson)},
        CommandCase{"NulEscapeCuttingAKey", Sent(R"("id":"c1","on_air\u0000x":true)"), std::nullopt,
                    std::string(kRefusedBadJson)},
        CommandCase{"DuplicateId", Sent(R"("id":"c1","id":"c2","on_air":true)"), std::nullopt,
                    Reason(kRefusedDuplicateKey, "id"), "c1"},
        CommandCase{"DuplicateAction", Sent(R"("id":"c1","on_air":true,"on_air":false)"), std::nullopt,
                    Reason(kRefusedDuplicateKey, "on_air"), "c1"},
        CommandCase{"UnknownKey", Sent(R"("id":"c1","on_air":true,"colour":"red")"), std::nullopt,
                    Reason(kRefusedUnknownKey, "colour"), "c1"},
        CommandCase{"KeyInAnotherCase", Sent(R"("id":"c1","On_Air":true)"), std::nullopt,
                    Reason(kRefusedUnknownKey, "On_Air"), "c1"},
        CommandCase{"UnknownKeyEscaped", Sent(R"("id":"c1","on_air":true,"k\u001b[2J":1)"), std::nullopt,
                    Reason(kRefusedUnknownKey, "k\\x1b[2J"), "c1"},
        CommandCase{"UnknownKeyShortened", Sent(R"("id":"c1","on_air":true,")" + std::string(100, 'k') + "\":1"),
                    std::nullopt, Reason(kRefusedUnknownKey, std::string(64, 'k') + "…"), "c1"},
        CommandCase{"NoId", Sent(R"("on_air":true)"), std::nullopt, std::string(kRefusedNoId)},
        CommandCase{"EmptyId", Sent(R"("id":"","on_air":true)"), std::nullopt, std::string(kRefusedBadId)},
        CommandCase{"IdTooLong", Sent(R"("id":")" + kLongId + R"(x","on_air":true)"), std::nullopt,
                    std::string(kRefusedBadId)},
        CommandCase{"IdWithASpace", Sent(R"("id":"c 1","on_air":true)"), std::nullopt, std::string(kRefusedBadId)},
        CommandCase{"IdANumber", Sent(R"("id":7,"on_air":true)"), std::nullopt, std::string(kRefusedBadId)},
        CommandCase{"NoSent", R"({"id":"c1","on_air":true})", std::nullopt, std::string(kRefusedNoSent), "c1"},
        CommandCase{"SentAFraction", R"({"id":"c1","on_air":true,"sent":1797632899123.5})", std::nullopt,
                    Reason(kRefusedNotInteger, "sent"), "c1"},
        CommandCase{"SentAString", R"({"id":"c1","on_air":true,"sent":"1797632899123"})", std::nullopt,
                    Reason(kRefusedNotInteger, "sent"), "c1"},
        CommandCase{"SentNegative", R"({"id":"c1","on_air":true,"sent":-1})", std::nullopt,
                    Reason(kRefusedOutOfRange, "sent"), "c1"},
        CommandCase{"SentBeyondAnyTime", R"({"id":"c1","on_air":true,"sent":1e300})", std::nullopt,
                    Reason(kRefusedOutOfRange, "sent"), "c1"},
        CommandCase{"NoAction", Sent(R"("id":"c1")"), std::nullopt, std::string(kRefusedNoAction), "c1"},
        CommandCase{"TwoActions", Sent(R"("id":"c1","on_air":true,"channel":46)"), std::nullopt,
                    std::string(kRefusedTwoActions), "c1"},
        CommandCase{"OnAirANumber", Sent(R"("id":"c1","on_air":1)"), std::nullopt, Reason(kRefusedNotBoolean, "on_air"),
                    "c1"},
        CommandCase{"TestBarAString", Sent(R"("id":"c1","test_bar":"on")"), std::nullopt,
                    Reason(kRefusedNotBoolean, "test_bar"), "c1"},
        CommandCase{"ChannelBelow", Sent(R"("id":"c1","channel":20)"), std::nullopt,
                    Reason(kRefusedOutOfRange, "channel"), "c1"},
        CommandCase{"ChannelAbove", Sent(R"("id":"c1","channel":70)"), std::nullopt,
                    Reason(kRefusedOutOfRange, "channel"), "c1"},
        CommandCase{"ChannelAFraction", Sent(R"("id":"c1","channel":46.5)"), std::nullopt,
                    Reason(kRefusedNotInteger, "channel"), "c1"},
        CommandCase{"ChannelAString", Sent(R"("id":"c1","channel":"46")"), std::nullopt,
                    Reason(kRefusedNotInteger, "channel"), "c1"},
        CommandCase{"ChannelTrue", Sent(R"("id":"c1","channel":true)"), std::nullopt,
                    Reason(kRefusedNotInteger, "channel"), "c1"},
        CommandCase{"FineTuningAbove", Sent(R"("id":"c1","fine_tuning":8)"), std::nullopt,
                    Reason(kRefusedOutOfRange, "fine_tuning"), "c1"},
        CommandCase{"FineTuningBelow", Sent(R"("id":"c1","fine_tuning":-1)"), std::nullopt,
                    Reason(kRefusedOutOfRange, "fine_tuning"), "c1"}),
    [](const auto& info) { return info.param.name; });

// Every value of every setting, as kestrane-remote writes it, is read back
// as the same request.
struct SettingRange {
    // Both ends are included. The switches use the range 0 to 1, since a request holds its value
    // as an int for every setting.
    std::string name;
    RemoteSetting setting;
    int lowest;
    int highest;
};

class CommandRoundTrip : public ::testing::TestWithParam<SettingRange> {};

// Ties the writer to the reader: a value that CommandMessage writes in a form ReadCommand would
// refuse, such as a number for a switch, fails here.
TEST_P(CommandRoundTrip, ReadsBackEveryValue) {
    const SettingRange& range = GetParam();
    for (int value = range.lowest; value <= range.highest; ++value) {
        // A different id for each value, such as r-21 for channel 21, so the comparison also shows
        // that the id is carried through.
        const std::string id = "r-" + std::to_string(value);
        // Arrives at the very moment it was sent, so its age is 0 and cannot cause a refusal.
        const ArrivedCommand arrived{"bob",  CommandMessage(id, range.setting, value, kSentAt), false, 10, {}, {},
                                     kSentAt};
        const auto read = ReadCommand(arrived, kMaxAge);
        // The first value that is refused ends the loop for its setting, and the message shows the
        // payload that caused it.
        ASSERT_TRUE(std::holds_alternative<RemoteRequest>(read))
            << arrived.payload << ": " << std::get<CommandRefusal>(read).reason;
        // The request stands in parentheses because the preprocessor would otherwise split its
        // braces at the commas and see too many arguments.
        EXPECT_EQ(std::get<RemoteRequest>(read), (RemoteRequest{"bob", id, range.setting, value})) << arrived.payload;
    }
}

// The limits are those the payload table accepts at its edges, so a widened range has to be
// changed in both. Channels 21 to 69 make 49 commands, fine tuning 0 to 7 makes 8, and each switch
// makes 2.
INSTANTIATE_TEST_SUITE_P(Settings, CommandRoundTrip,
                         ::testing::Values(SettingRange{"OnAir", RemoteSetting::kOnAir, 0, 1},
                                           SettingRange{"Channel", RemoteSetting::kChannel, 21, 69},
                                           SettingRange{"TestBar", RemoteSetting::kTestBar, 0, 1},
                                           SettingRange{"FineTuning", RemoteSetting::kFineTuning, 0, 7}),
                         [](const auto& info) { return info.param.name; });

// Compares the exact text, which the round trip cannot do: a key renamed in both the writer and
// the reader would still read back, but would fail here.
TEST(CommandMessage, IsTheIdTheActionAndTheSentTime) {
    EXPECT_EQ(CommandMessage("c1", RemoteSetting::kOnAir, 1, kSentAt),
              R"({"id":"c1","on_air":true,"sent":1797632899123})");
    // The value 0 must come out as false and not as the number, because the reader refuses a
    // switch given as a number.
    EXPECT_EQ(CommandMessage("c2", RemoteSetting::kTestBar, 0, kSentAt),
              R"({"id":"c2","test_bar":false,"sent":1797632899123})");
    // A channel stays a bare number, without quotes; the reader refuses "46" as a string.
    EXPECT_EQ(CommandMessage("c3", RemoteSetting::kChannel, 46, kSentAt),
              R"({"id":"c3","channel":46,"sent":1797632899123})");
}

}  // namespace
}  // namespace kestrane::monitoring
