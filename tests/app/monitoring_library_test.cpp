// The monitoring library as the panel finds and loads it: from the program's
// own folder, the real one from the build tree; each library it must refuse
// refused with why, before anything of it runs; and the real one's monitor
// behaving as site monitoring does behind the seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "monitoring/monitoring_loader.h"
#include "station_log/record/entry.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::monitoring {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;

std::string Refusal(const fs::path& file) {
    auto loaded = LoadMonitoringLibrary(file);
    const auto* problem = std::get_if<std::string>(&loaded);
    return problem ? *problem : "(loaded)";
}

TEST(MonitoringLibraryTest, IsFoundInTheProgramsOwnPrivateFolder) {
    const fs::path file = MonitoringLibraryFile();
    ASSERT_TRUE(file.is_absolute()) << file;
    EXPECT_EQ(file.filename(), kMonitoringLibraryFileName);
    EXPECT_EQ(file.parent_path().filename(), "kestrane");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::equivalent(file, MONITORING_LIBRARY_PATH));
}

struct RefusalCase {
    const char* name;
    // The file to load, made under the scratch folder.
    std::function<fs::path(const fs::path& scratch)> place;
    const char* said;  // after "the monitoring library FILE "
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

fs::path CopyOf(const char* library, const fs::path& scratch, fs::perms permissions) {
    const fs::path copy = scratch / kMonitoringLibraryFileName;
    fs::copy_file(library, copy);
    fs::permissions(copy, permissions);
    return copy;
}

const RefusalCase kRefusals[] = {
    {"Missing", [](const fs::path& scratch) { return scratch / kMonitoringLibraryFileName; }, "does not exist"},
    {"OfAnotherBuild", [](const fs::path&) { return fs::path(STALE_LIBRARY_PATH); },
     "is of another build (0.1 interface 1) than this panel"},
    {"WithoutTheEntries", [](const fs::path&) { return fs::path(ENTRYLESS_LIBRARY_PATH); },
     "is not the panel's monitoring library: it lacks its entries"},
    // Checked before it is mapped: a stale one others may write is refused as such.
    {"WritableByOthers",
     [](const fs::path& scratch) {
         return CopyOf(STALE_LIBRARY_PATH, scratch, fs::perms::owner_all | fs::perms::others_write);
     },
     "is writable by other users"},
    {"ALinkToTheRealOne",
     [](const fs::path& scratch) {
         const fs::path link = scratch / kMonitoringLibraryFileName;
         fs::create_symlink(MONITORING_LIBRARY_PATH, link);
         return link;
     },
     "is a symbolic link"},
};

class MonitoringLibraryRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MonitoringLibraryRefusalTest, IsSaidWithTheFileAndWhy) {
    const ScratchFolder scratch;
    const fs::path file = GetParam().place(scratch.path());
    const std::string said = Refusal(file);
    EXPECT_EQ(said.rfind("the monitoring library " + file.string() + " " + GetParam().said, 0), 0u) << said;
}

INSTANTIATE_TEST_SUITE_P(Libraries, MonitoringLibraryRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MonitoringLibraryTest, NoProgramFolderIsSaid) {
    EXPECT_EQ(Refusal({}), "the monitoring library cannot be found: the program's own folder cannot be told");
}

class RecordingSink final : public station_log::writer::EntrySink {
public:
    std::optional<std::uint64_t> Append(std::string_view event, std::string details,
                                        std::vector<std::uint8_t>) override {
        entries.push_back(std::string(event) + ": " + details);
        return entries.size();
    }
    std::vector<std::string> entries;
};

// The real library's monitor: a configuration it cannot read is said on the
// line given, then noted in the sink once there is one, as the panel's own
// monitoring does.
TEST(MonitoringLibraryTest, TheRealOnesMonitorSaysAndNotesItsProblems) {
    auto loaded = LoadMonitoringLibrary(MONITORING_LIBRARY_PATH);
    ASSERT_TRUE(std::holds_alternative<MonitoringLibrary>(loaded)) << std::get<std::string>(loaded);
    const ScratchFolder scratch;
    std::vector<std::string> said;
    StationMonitorSetting setting{scratch.path() / "missing.conf", scratch.path() / "log",
                                  [&said](const std::string& line) { said.push_back(line); }};
    const auto monitor = std::get<MonitoringLibrary>(loaded).Make(setting);
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("monitoring: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("missing.conf"), std::string::npos) << said[0];
    RecordingSink sink;
    monitor->NoteProblemsIn(sink);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0], std::string(station_log::record::kEventMonitoringProblem) + ": " +
                                   said[0].substr(std::string("monitoring: ").size()));
    monitor->Stop();
}

}  // namespace
}  // namespace kestrane::monitoring
