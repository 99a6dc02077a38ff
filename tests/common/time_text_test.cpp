// Moments as text: the UTC and local forms of the station log's entries and
// the monitoring messages, a zone's offset, and the UTC form read back.

#include "common/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace kestrane::common {
namespace {

using std::chrono::milliseconds;

// Checks the text forms of moments and zone offsets, and the way back from UTC text to a moment.
// At builds the expected moments from calendar fields through sys_days, so the tables do not
// depend on the text functions they check. Fields outside their usual range simply add up in it,
// which the leap second test uses. Expected texts are written out in full, and local forms are
// tested from given fields, so the zone of the machine plays no part.
UtcMilliseconds At(int year, unsigned month, unsigned day, int hour, int minute, int second, int millisecond) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute} + seconds{second} + milliseconds{millisecond};
}

// The width is a minimum: 12345 at 4 keeps its five digits. A minus sign comes before the padding
// and does not count towards it, so -5 at 4 gives four digits after the sign.
TEST(DigitsText, PadsToItsWidthWithZeros) {
    EXPECT_EQ(Digits(7, 2), "07");
    EXPECT_EQ(Digits(2026, 4), "2026");
    EXPECT_EQ(Digits(12345, 4), "12345");
    EXPECT_EQ(Digits(0, 3), "000");
    EXPECT_EQ(Digits(-5, 4), "-0005");
}

TEST(CalendarText, UtcAndLocalFormsFromFields) {
    EXPECT_EQ(UtcText(2026, 12, 18, 22, 28, 19, 123), "2026-12-18T22:28:19.123Z");
    EXPECT_EQ(LocalText(2026, 12, 18, 23, 28, 19, 123), "2026-12-18 23:28:19.123");
    EXPECT_EQ(UtcText(999, 1, 2, 3, 4, 5, 6), "0999-01-02T03:04:05.006Z");
    EXPECT_EQ(LocalText(999, 1, 2, 3, 4, 5, 6), "0999-01-02 03:04:05.006");
}

struct MomentCase {
    std::string name;
    UtcMilliseconds moment;
    std::string text;
};

void PrintTo(const MomentCase& c, std::ostream* out) { *out << c.name; }

class UtcMoment : public ::testing::TestWithParam<MomentCase> {};

// Checks both directions on the same row, so writing and reading cannot drift apart unnoticed.
TEST_P(UtcMoment, IsWrittenAndReadBack) {
    EXPECT_EQ(UtcText(GetParam().moment), GetParam().text);
    EXPECT_EQ(ParseUtcText(GetParam().text), GetParam().moment);
}

// Moments before 1970 have negative counts and must be rounded down to their day: -1 ms is the
// last millisecond of 1969-12-31. Rounding towards zero would put it on 1970-01-01 with a negative
// time of day.
INSTANTIATE_TEST_SUITE_P(
    Moments, UtcMoment,
    ::testing::Values(MomentCase{"epoch", UtcMilliseconds{}, "1970-01-01T00:00:00.000Z"},
                      MomentCase{"an_entry", At(2026, 12, 18, 22, 28, 19, 123), "2026-12-18T22:28:19.123Z"},
                      MomentCase{"before_the_epoch", UtcMilliseconds{milliseconds(-1)}, "1969-12-31T23:59:59.999Z"},
                      MomentCase{"long_before", At(1890, 1, 1, 0, 0, 0, 7), "1890-01-01T00:00:00.007Z"},
                      MomentCase{"leap_day", At(2028, 2, 29, 23, 59, 59, 999), "2028-02-29T23:59:59.999Z"}),
    [](const ::testing::TestParamInfo<MomentCase>& info) { return info.param.name; });

// Second 60 is accepted and runs on into the next minute, here 2017-01-01T00:00:00.000Z, since
// system time has no leap seconds. Such a text is therefore not written back as it was read.
TEST(UtcMoment, TakesALeapSecond) {
    EXPECT_EQ(ParseUtcText("2016-12-31T23:59:60.000Z"), At(2016, 12, 31, 23, 59, 60, 0));
}

class NotUtcText : public ::testing::TestWithParam<std::string> {};

TEST_P(NotUtcText, IsRefused) { EXPECT_EQ(ParseUtcText(GetParam()), std::nullopt); }

// Several rows have the right 24 characters, so a length check alone would let them through: the
// signs stand where a digit belongs, and the last row makes up for its leading space with a
// missing digit. Second 61 is refused although 60 is taken.
INSTANTIATE_TEST_SUITE_P(Texts, NotUtcText,
                         ::testing::Values("", "2026-12-18 22:28:19.123Z", "2026-12-18T22:28:19.123",
                                           "2026-12-18T22:28:19Z", "2026-12-18T22:28:19.1234Z",
                                           "2026-12-18T22:28:19,123Z", "2026-02-30T00:00:00.000Z",
                                           "2026-13-01T00:00:00.000Z", "2026-00-01T00:00:00.000Z",
                                           "2026-12-18T24:00:00.000Z", "2026-12-18T22:60:00.000Z",
                                           "2026-12-18T22:28:61.000Z", "20x6-12-18T22:28:19.123Z",
                                           "2026-12-18T-1:28:19.123Z", "2026-12-18T22:28:+9.123Z",
                                           "2026-12-18T22:28:19.-12Z", " 2026-12-18T22:28:19.12Z"));

struct OffsetCase {
    long secondsEast;
    std::string text;
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << c.secondsEast; }

class ZoneOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ZoneOffset, IsSignedHoursAndMinutes) { EXPECT_EQ(OffsetText(GetParam().secondsEast), GetParam().text); }

// Seconds appear only when they are not zero: 3208 is 53 * 60 + 28. The sign applies to the whole
// offset, so -12600 is 3 h 30 min west; rounding the hours down would give -4 instead.
INSTANTIATE_TEST_SUITE_P(Offsets, ZoneOffset,
                         ::testing::Values(OffsetCase{0, "+00:00"}, OffsetCase{3600, "+01:00"},
                                           OffsetCase{-18000, "-05:00"}, OffsetCase{19800, "+05:30"},
                                           OffsetCase{-12600, "-03:30"}, OffsetCase{50400, "+14:00"},
                                           OffsetCase{3208, "+00:53:28"}, OffsetCase{-3208, "-00:53:28"}));

}  // namespace
}  // namespace kestrane::common
