// The JSON of the published messages: strings escaped as JSON wants them,
// the state's and the entry's members with their values.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "monitoring/messages.h"
#include "tests/support/sample_entries.h"

namespace kestrane::monitoring {
namespace {

// text is raw bytes and need not be valid UTF-8; json is the whole literal expected, its enclosing
// quotes included.
struct Escape {
    std::string text;
    std::string json;
};

class JsonEscaping : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonEscaping, GivesAValidJsonString) { EXPECT_EQ(JsonString(GetParam().text), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonEscaping,
    ::testing::Values(Escape{"", "\"\""}, Escape{"ON AIR", "\"ON AIR\""}, Escape{"say \"hi\"", "\"say \\\"hi\\\"\""},
                      Escape{"C:\\log", "\"C:\\\\log\""}, Escape{"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
                      Escape{std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""}, Escape{"\x7f", "\"\x7f\""},
                      Escape{"Kanal 46 – Öl ✓ 𝄞", "\"Kanal 46 – Öl ✓ 𝄞\""},
                      Escape{"bad \xff byte", "\"bad \\ufffd byte\""}, Escape{"\xc3", "\"\\ufffd\""},
                      Escape{"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong
                      Escape{"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
                      Escape{"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
                      Escape{"/</script>", "\"/</script>\""}));

// 1797632899 s is 20805 whole days and 80899 s, which is 22:28:19; the last three digits are the
// .123.
const auto kMoment = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797632899123));  // 2026-12-18

TEST(UtcStamp, HasMillisecondsAndZ) {
    EXPECT_EQ(UtcStamp(kMoment), "2026-12-18T22:28:19.123Z");
    // A whole second still shows three digits after the point.
    EXPECT_EQ(UtcStamp(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

// The whole text is compared, so a member moved, renamed or spaced differently fails too. Fields
// set to false must come out as false, not as the null of a field never set.
TEST(StateMessage, HoldsEveryMemberInOrder) {
    PanelState state;
    state.onAir = true;
    state.channel = 46;
    state.testBar = false;
    state.fineTuning = -3;
    state.linkOk = false;
    state.status = "ERROR \"module\"";
    state.emulator = true;
    state.version = "3.05";
    EXPECT_EQ(StateMessage(state, kMoment),
              "{\"on_air\":true,\"channel\":46,\"test_bar\":false,\"fine_tuning\":-3,\"link\":\"lost\","
              "\"status\":\"ERROR \\\"module\\\"\",\"emulator\":true,\"version\":\"3.05\","
              "\"updated\":\"2026-12-18T22:28:19.123Z\",\"remote_control\":\"off\"}");
    // The same state with one field changed, so only the link member is looked for.
    state.linkOk = true;
    EXPECT_NE(StateMessage(state, kMoment).find("\"link\":\"ok\""), std::string::npos);
}

// Null keeps "not told yet" apart from false and 0. The link, the emulator flag and the version
// have defaults instead, and show "ok", false and an empty string.
TEST(StateMessage, SaysNullForWhatNothingToldYet) {
    PanelState state;
    state.status = "OFF";
    EXPECT_EQ(StateMessage(state, kMoment),
              "{\"on_air\":null,\"channel\":null,\"test_bar\":null,\"fine_tuning\":null,\"link\":\"ok\","
              "\"status\":\"OFF\",\"emulator\":false,\"version\":\"\",\"updated\":\"2026-12-18T22:28:19.123Z\","
              "\"remote_control\":\"off\"}");
}

// The times come from SampleEntry and agree with each other: 23:28:19.123 at +01:00 is
// 22:28:19.123 UTC. The details carry a line break and quotes, to show that entry text is escaped
// as well.
TEST(EntryMessage, HoldsTheEntrysFieldsAsTheLogHoldsThem) {
    station_log::record::Entry entry =
        kestrane::testing::SampleEntry(12, "channel changed", "46\nfrom \"45\"", "147 131 83");
    entry.host = "site-host";
    entry.user = "op";
    entry.chain = std::string(64, 'a');
    EXPECT_EQ(EntryMessage(entry),
              "{\"sequence\":12,\"local_time\":\"2026-12-18 23:28:19.123\",\"utc_offset\":\"+01:00\",\"zone\":\"CET\","
              "\"daylight_saving\":\"standard\",\"utc_time\":\"2026-12-18T22:28:19.123Z\",\"host\":\"site-host\","
              "\"user\":\"op\",\"event\":\"channel changed\",\"details\":\"46\\nfrom \\\"45\\\"\","
              "\"bytes\":\"147 131 83\",\"chain\":\"" +
                  std::string(64, 'a') + "\"}");
}

// The site is the middle level of each topic, so two sites with different names never share one.
TEST(Topics, AreUnderTheSite) {
    EXPECT_EQ(AvailabilityTopic("alpine-7"), "kestrane/alpine-7/availability");
    EXPECT_EQ(StateTopic("alpine-7"), "kestrane/alpine-7/state");
    EXPECT_EQ(EventsTopic("alpine-7"), "kestrane/alpine-7/events");
}

}  // namespace
}  // namespace kestrane::monitoring
