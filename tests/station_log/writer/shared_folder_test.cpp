// A site's folder shared by a group (setgid, group-writable) under umask
// 022: the files the first writer makes there are group-writable, and a
// second operator of the group, in a process of their own, appends to the
// same log. The second operator is a user id and a group id of no account,
// taken with setpriv; that needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/station_log/writer/writer_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_modes.h"

namespace kestrane::station_log::writer {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using kestrane::testing::ModeOf;
using kestrane::testing::Umask;

constexpr uid_t kSecondOperator = 64731;
constexpr gid_t kSiteGroup = 64732;
const fs::path kSetpriv = "/usr/bin/setpriv";

TEST(SharedSiteFolderTest, ASecondOperatorOfTheGroupAppends) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user and a scratch group need root";
    if (!fs::exists(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
    const Umask umask(022);
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0711), 0);  // the second operator passes through
    const fs::path site = scratch.path() / "site";
    ASSERT_EQ(::mkdir(site.c_str(), 0700), 0);
    ASSERT_EQ(::chown(site.c_str(), 0, kSiteGroup), 0);
    ASSERT_EQ(::chmod(site.c_str(), 02770), 0);

    FakeClock clock(At(2026, 12, 18, 22, 0, 0));
    Reports reports;
    StationLog(OptionsFor(site, clock, reports)).Append(record::kEventOnAir, "", {129});
    for (const char* name : {"station-log.lock", "station-log-2026-12.csv"}) {
        EXPECT_EQ(ModeOf(site / name), 0660u) << name;
    }

    const auto run = kestrane::testing::RunChild(
        kSetpriv, {"--reuid=" + std::to_string(kSecondOperator), "--regid=" + std::to_string(kSiteGroup),
                   "--clear-groups", APPEND_CHILD_PATH, site.string(), "second shift", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto entries = EntriesOf(site);
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries.back().entry.details, "second shift 1");
    const record::Verification verification = record::VerifyLog(site);
    EXPECT_TRUE(verification.intact) << verification.summary;
    EXPECT_TRUE(reports.Warnings().empty());
}

}  // namespace
}  // namespace kestrane::station_log::writer
