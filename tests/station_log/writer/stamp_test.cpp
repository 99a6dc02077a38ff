// An entry's times in the process's zone around daylight-saving changes,
// the log's own reading of them, who writes, and where the log goes by
// default.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "station_log/writer/log_times.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"

namespace kestrane::station_log::writer {
namespace {

using testing::At;

// Sets an environment variable (or removes it, for nullopt) for one test.
class ScopedVariable {
public:
    // An empty string and nullopt differ here: the first leaves the variable set but empty, the
    // second removes it, and the default folder cases rely on both.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before the variable changes, because setenv and
        // unsetenv may overwrite or free the text getenv points to.
        if (const char* old = getenv(name)) old_ = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        // The C library keeps the zone it last read from TZ, so tzset makes it read the new one at
        // once. The call runs for whichever variable was set.
        tzset();
    }
    // Puts back the state found at construction, removing the variable if it was absent then.
    // Several of these in one scope undo themselves in reverse order of declaration.
    ~ScopedVariable() {
        old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_);
        tzset();
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Nullopt means the variable was not set at all, as opposed to set and empty.
    std::optional<std::string> old_;
};

// The moment is given in UTC and the zone as a TZ value. The expected stamp lists local time,
// offset, zone abbreviation, daylight flag, UTC text, UTC year and UTC month, in that order.
struct StampCase {
    const char* name;
    const char* zone;
    TimePoint moment;
    Stamp expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const StampCase& stampCase, std::ostream* out) { *out << stampCase.name; }

class StampOfTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampOfTest, GivesTheLocalTimeOffsetZoneAndDaylightFlagOfTheMoment) {
    const StampCase& c = GetParam();
    // Has to stand before the StampOf call and stay alive through it, as StampOf takes the zone
    // from the process and not from an argument.
    const ScopedVariable zone("TZ", c.zone);
    const Stamp stamp = StampOf(c.moment);
    EXPECT_EQ(stamp.localTime, c.expected.localTime);
    EXPECT_EQ(stamp.utcOffset, c.expected.utcOffset);
    EXPECT_EQ(stamp.zone, c.expected.zone);
    EXPECT_EQ(stamp.daylightSaving, c.expected.daylightSaving);
    EXPECT_EQ(stamp.utcTime, c.expected.utcTime);
    // Year and month follow UTC, not the local date: 2027-01-01 00:30 in Berlin is expected to
    // give 2026 and 12.
    EXPECT_EQ(stamp.utcYear, c.expected.utcYear);
    EXPECT_EQ(stamp.utcMonth, c.expected.utcMonth);
}

// The daylight-saving cases come in pairs one millisecond apart. In March, Berlin goes from
// 00:59:59.999Z, which is 01:59:59.999 at +01:00, to 01:00Z, which is 03:00 at +02:00. In October
// the local clock runs 02:59:59.999 and then 02:00:00.000, so only offset, abbreviation and flag
// tell the repeated hour from the first one. The 1890 case has an offset that is not whole
// minutes, so its text carries seconds as well.
INSTANTIATE_TEST_SUITE_P(
    Zones, StampOfTest,
    ::testing::Values(
        StampCase{"BerlinLastStandardMillisecondInMarch",
                  "Europe/Berlin",
                  At(2026, 3, 29, 0, 59, 59, 999),
                  {"2026-03-29 01:59:59.999", "+01:00", "CET", "standard", "2026-03-29T00:59:59.999Z", 2026, 3}},
        StampCase{"BerlinFirstDaylightMillisecond",
                  "Europe/Berlin",
                  At(2026, 3, 29, 1, 0, 0, 0),
                  {"2026-03-29 03:00:00.000", "+02:00", "CEST", "daylight", "2026-03-29T01:00:00.000Z", 2026, 3}},
        StampCase{"BerlinLastDaylightMillisecondInOctober",
                  "Europe/Berlin",
                  At(2026, 10, 25, 0, 59, 59, 999),
                  {"2026-10-25 02:59:59.999", "+02:00", "CEST", "daylight", "2026-10-25T00:59:59.999Z", 2026, 10}},
        StampCase{"BerlinRepeatedHourInStandardTime",
                  "Europe/Berlin",
                  At(2026, 10, 25, 1, 0, 0, 0),
                  {"2026-10-25 02:00:00.000", "+01:00", "CET", "standard", "2026-10-25T01:00:00.000Z", 2026, 10}},
        StampCase{"BerlinNewYearLocallyIsStillDecemberInUtc",
                  "Europe/Berlin",
                  At(2026, 12, 31, 23, 30, 0, 5),
                  {"2027-01-01 00:30:00.005", "+01:00", "CET", "standard", "2026-12-31T23:30:00.005Z", 2026, 12}},
        StampCase{"NewYorkLastStandardMillisecondInMarch",
                  "America/New_York",
                  At(2026, 3, 8, 6, 59, 59, 999),
                  {"2026-03-08 01:59:59.999", "-05:00", "EST", "standard", "2026-03-08T06:59:59.999Z", 2026, 3}},
        StampCase{"NewYorkFirstDaylightMillisecond",
                  "America/New_York",
                  At(2026, 3, 8, 7, 0, 0, 0),
                  {"2026-03-08 03:00:00.000", "-04:00", "EDT", "daylight", "2026-03-08T07:00:00.000Z", 2026, 3}},
        StampCase{"NewYorkLastDaylightMillisecondInNovember",
                  "America/New_York",
                  At(2026, 11, 1, 5, 59, 59, 999),
                  {"2026-11-01 01:59:59.999", "-04:00", "EDT", "daylight", "2026-11-01T05:59:59.999Z", 2026, 11}},
        StampCase{"NewYorkRepeatedHourInStandardTime",
                  "America/New_York",
                  At(2026, 11, 1, 6, 0, 0, 0),
                  {"2026-11-01 01:00:00.000", "-05:00", "EST", "standard", "2026-11-01T06:00:00.000Z", 2026, 11}},
        StampCase{"NewYorkEveningIsTheNextUtcMonth",
                  "America/New_York",
                  At(2026, 12, 1, 3, 0, 0, 0),
                  {"2026-11-30 22:00:00.000", "-05:00", "EST", "standard", "2026-12-01T03:00:00.000Z", 2026, 12}},
        StampCase{"KolkataHalfHourOffset",
                  "Asia/Kolkata",
                  At(2026, 6, 1, 12, 0, 0, 250),
                  {"2026-06-01 17:30:00.250", "+05:30", "IST", "standard", "2026-06-01T12:00:00.250Z", 2026, 6}},
        StampCase{"BerlinMeanTimeHasSecondsInItsOffset",
                  "Europe/Berlin",
                  At(1890, 1, 1, 0, 0, 0, 0),
                  {"1890-01-01 00:53:28.000", "+00:53:28", "LMT", "standard", "1890-01-01T00:00:00.000Z", 1890, 1}},
        StampCase{"Utc",
                  "UTC",
                  At(2026, 12, 18, 22, 28, 19, 123),
                  {"2026-12-18 22:28:19.123", "+00:00", "UTC", "standard", "2026-12-18T22:28:19.123Z", 2026, 12}}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

// One moment is stamped under two zones in the same process: 12:00Z is 14:00 in Berlin at +02:00
// and 08:00 in New York at -04:00. A zone remembered from the first call would fail the second.
TEST(StampOfTest, FollowsAZoneChangedWhileTheProcessRuns) {
    const TimePoint moment = At(2026, 7, 1, 12, 0, 0);
    std::string berlin;
    {
        const ScopedVariable zone("TZ", "Europe/Berlin");
        berlin = StampOf(moment).localTime;
    }
    // Set directly and not through ScopedVariable, so no tzset follows: StampOf has to pick up the
    // changed zone by itself.
    setenv("TZ", "America/New_York", 1);
    const std::string newYork = StampOf(moment).localTime;
    unsetenv("TZ");
    EXPECT_EQ(berlin, "2026-07-01 14:00:00.000");
    EXPECT_EQ(newYork, "2026-07-01 08:00:00.000");
}

// The 1890 moment lies before the epoch, where its count is negative and rounding toward zero
// would land on the wrong second. The others cover a year's last millisecond and a leap day. An
// empty result compares unequal to the moment, so a refused text fails too.
TEST(UtcTimeOfTest, ReadsBackEveryStampsUtcTextToTheMillisecond) {
    for (const TimePoint moment : {At(2026, 3, 29, 1, 0, 0, 1), At(1999, 12, 31, 23, 59, 59, 999),
                                   At(2028, 2, 29, 0, 0, 0, 0), At(1890, 1, 1, 0, 0, 0, 7)}) {
        EXPECT_EQ(UtcTimeOf(StampOf(moment).utcTime), moment) << StampOf(moment).utcTime;
    }
}

// Each text but the empty one departs from the valid form in one place. 30 February has the right
// shape and a day below 32, so the day must be checked against its month; the four-digit fraction
// shows that the length counts too.
TEST(UtcTimeOfTest, RefusesTextThatIsNotAnEntrysUtcTime) {
    for (const char* text : {"", "2026-12-18 22:28:19.123Z", "2026-12-18T22:28:19.123", "2026-02-30T00:00:00.000Z",
                             "2026-13-01T00:00:00.000Z", "2026-12-18T24:00:00.000Z", "2026-12-18T22:28:19,123Z",
                             "20x6-12-18T22:28:19.123Z", "2026-12-18T22:28:19.1234Z"}) {
        EXPECT_FALSE(UtcTimeOf(text).has_value()) << text;
    }
}

TEST(SpanTextTest, SaysHoursMinutesAndSecondsToTheMillisecond) {
    using std::chrono::milliseconds;
    EXPECT_EQ(SpanText(milliseconds(4)), "0.004 s");
    EXPECT_EQ(SpanText(milliseconds(59'999)), "59.999 s");
    EXPECT_EQ(SpanText(milliseconds(60'000)), "1 min 0.000 s");
    EXPECT_EQ(SpanText(milliseconds(3'600'000)), "1 h 0 min 0.000 s");
    EXPECT_EQ(SpanText(milliseconds(90'061'001)), "25 h 1 min 1.001 s");
}

// Looks up the effective user, and gives an empty string when the database has no entry. The
// result is a copy, since getpwuid's record may be overwritten by the next lookup.
std::string PasswdField(bool home) {
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) return {};
    return home ? entry->pw_dir : entry->pw_name;
}

TEST(ThisOperatorTest, IsTheHostNameAndTheEffectiveUsersName) {
    // The array is zeroed and gethostname is told of one byte less, so the text ends in a zero
    // byte even if the call fills all it was given.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const Operator who = ThisOperator();
    EXPECT_EQ(who.host, host);
    EXPECT_EQ(who.user, PasswdField(false));
}

struct FolderCase {
    const char* name;
    std::optional<std::string> stateHome;
    std::optional<std::string> home;
    std::string expected;  // "<passwd>" stands for the password database's home; empty: refused
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }

class DefaultFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DefaultFolderTest, IsTheUsersStateFolder) {
    const FolderCase& c = GetParam();
    // Both variables are fixed in every case, so the environment the tests are started in cannot
    // change the outcome.
    const ScopedVariable stateHome("XDG_STATE_HOME", c.stateHome);
    const ScopedVariable home("HOME", c.home);
    std::string expected = c.expected;
    // The marker is 8 characters long and only it is replaced, leaving the rest of the path. The
    // home comes from the database, which HOME does not affect.
    if (expected.starts_with("<passwd>")) expected.replace(0, 8, PasswdField(true));
    EXPECT_EQ(DefaultFolder(), std::filesystem::path(expected));
}

// An absolute XDG_STATE_HOME wins over HOME; an empty or relative one counts as unset. The
// password database is used only when HOME is missing: a relative HOME yields an empty path and no
// fallback.
INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultFolderTest,
    ::testing::Values(
        FolderCase{"StateHomeSet", "/srv/state", "/home/op", "/srv/state/kestrane/station-log"},
        FolderCase{"StateHomeRelativeIsIgnored", "state", "/home/op", "/home/op/.local/state/kestrane/station-log"},
        FolderCase{"StateHomeEmptyIsIgnored", "", "/home/op", "/home/op/.local/state/kestrane/station-log"},
        FolderCase{"StateHomeUnset", std::nullopt, "/home/op", "/home/op/.local/state/kestrane/station-log"},
        FolderCase{"HomeUnsetUsesThePasswordDatabase", std::nullopt, std::nullopt,
                   "<passwd>/.local/state/kestrane/station-log"},
        FolderCase{"HomeRelativeIsRefused", std::nullopt, "op", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::station_log::writer
