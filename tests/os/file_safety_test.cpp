// Every user of the file layer meets what may stand in its file's place: a
// link to a file elsewhere, a second name of it, a FIFO, a folder, a device.
// Each refuses at once, says what stands there, and leaves both the thing
// and the file outside as they were.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "monitoring/acknowledged_file.h"
#include "monitoring/configuration.h"
#include "station_log/writer/log_folder.h"
#include "tests/os/planted_things.h"
#include "tests/support/scratch_folder.h"
#include "usb/emulator/state_folder.h"

namespace kestrane::os::testing {
namespace {

namespace fs = std::filesystem;

struct User {
    const char* name;
    const char* file;  // where the thing is planted, in the user's folder
    // Uses the file and returns what the user said of the problem (empty:
    // it said nothing).
    std::string (*use)(const fs::path& folder);
};

void PrintTo(const User& user, std::ostream* out) { *out << user.name; }

std::string EmulatorSettings(const fs::path& folder) {
    std::string error;
    std::optional<usb::emulator::StateFolder> state = usb::emulator::StateFolder::Open(folder, {}, error);
    if (!state) return error;
    const usb::emulator::StateFolder::Lock lock(*state);
    if (!lock.held()) return lock.failure();
    return state->WriteSettings({}) ? std::string() : state->Failure();
}

std::string StationLogMonth(const fs::path& folder) {
    try {
        station_log::writer::LogFolder(folder).Append("station-log-2026-12.csv", "an entry\n");
    } catch (const station_log::writer::FolderError& refused) {
        return refused.what();
    }
    return {};
}

std::string MonitoringConfiguration(const fs::path& folder) {
    return monitoring::LoadConfiguration(folder / "monitoring.conf", true).problem;
}

std::string MonitoringPassword(const fs::path& folder) { return monitoring::LoadPassword(folder / "password").problem; }

std::string AcknowledgedRead(const fs::path& folder) { return monitoring::ReadAcknowledged(folder).problem; }

std::string AcknowledgedWrite(const fs::path& folder) { return monitoring::WriteAcknowledged(folder, 41); }

const User kUsers[] = {
    {"EmulatorStateFolder", "settings", EmulatorSettings},
    {"StationLog", "station-log-2026-12.csv", StationLogMonth},
    {"MonitoringConfiguration", "monitoring.conf", MonitoringConfiguration},
    {"MonitoringPassword", "password", MonitoringPassword},
    {"AcknowledgedRead", "monitoring-acknowledged", AcknowledgedRead},
    {"AcknowledgedTemporary", "monitoring-acknowledged.new", AcknowledgedWrite},
};

const Planted kPlanted[] = {Planted::kSymbolicLink, Planted::kDanglingLink, Planted::kHardLink,
                            Planted::kFifo,         Planted::kFolder,       Planted::kDevice};

class FileSafetyTest : public ::testing::TestWithParam<std::tuple<User, Planted>> {
protected:
    kestrane::testing::ScratchFolder folder_{"kestrane-file-safety-"};
    // On the same file system, so that a second name can be made.
    kestrane::testing::ScratchFolder elsewhere_{"kestrane-file-safety-victim-"};
};

TEST_P(FileSafetyTest, IsRefusedWithWhatStandsThereAndChangesNothing) {
    const auto& [user, planted] = GetParam();
    const fs::path at = folder_.path() / user.file;
    const fs::path victim = elsewhere_.path() / "victim";
    if (const std::string why = Plant(planted, at, victim); !why.empty()) GTEST_SKIP() << why;

    const std::string said = user.use(folder_.path());
    EXPECT_NE(said.find(at.filename().string()), std::string::npos) << said;
    EXPECT_NE(said.find(SaidOf(planted)), std::string::npos) << said;
    EXPECT_EQ(UnchangedSince(planted, at, victim), "");
}

INSTANTIATE_TEST_SUITE_P(Users, FileSafetyTest,
                         ::testing::Combine(::testing::ValuesIn(kUsers), ::testing::ValuesIn(kPlanted)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kestrane::os::testing
