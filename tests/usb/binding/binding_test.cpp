#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/binding/avr309_library.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

using kestrane::testing::ChildRun;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::RunChild;

using kestrane::testing::Contains;

// A temporary folder layout: the probe program in "program/", optionally with
// a module library beside it, a "cwd/" folder and the emulator's state folder.
class BindingRig : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kestrane-binding-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(programDir());
        fs::create_directories(cwd());
        fs::create_directories(stateDir());
        fs::copy_file(PROBE_PATH, programDir() / "probe");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path programDir() const { return root_ / "program"; }
    fs::path cwd() const { return root_ / "cwd"; }
    fs::path stateDir() const { return root_ / "state"; }

    void PlaceLibrary(const fs::path& library, const fs::path& folder) {
        fs::copy_file(library, folder / kestrane::Avr309Library::FileName(), fs::copy_options::overwrite_existing);
    }

    ChildRun Probe(const std::vector<std::string>& calls, EnvironmentChanges env = {}) {
        env.emplace("AVR309_EMULATOR_DIR", stateDir().string());
        env.emplace("LD_LIBRARY_PATH", std::nullopt);
        return RunChild(programDir() / "probe", calls, cwd(), env);
    }

    fs::path root_;
};

TEST_F(BindingRig, BytesAndEepromSurviveAReload) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun first = Probe({"send:83", "write:0:52", "write:1:54", "path"});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_TRUE(Contains(first.out, "path " + fs::canonical(programDir() / "libAVR309.so").string())) << first.out;

    const ChildRun second = Probe({"read:0", "read:1"});
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(second.out, "read -> 0 52\nread -> 0 54\n");

    const ChildRun sent = RunChild(EMULATOR_TOOL_PATH, {"sent"}, cwd(), {{"AVR309_EMULATOR_DIR", stateDir().string()}});
    EXPECT_EQ(sent.exitCode, 0);
    EXPECT_EQ(sent.out, "83\n");
}

TEST_F(BindingRig, MissingLibraryFailsAtTheFirstCallNamingFileAndPlaces) {
    const ChildRun run = Probe({"path", "send:58"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(Contains(run.out, "path \n")) << "nothing is loaded before the first call:\n" << run.out;
    EXPECT_TRUE(Contains(run.out, "error: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "libAVR309.so")) << run.out;
    EXPECT_TRUE(Contains(run.out, fs::canonical(programDir()).string())) << run.out;
    EXPECT_TRUE(Contains(run.out, "standard search")) << run.out;
}

TEST_F(BindingRig, MissingEntryFailsAtItsOwnFirstCallOnly) {
    PlaceLibrary(PARTIAL_MODULE_PATH, programDir());
    const ChildRun run = Probe({"send:58", "read:0", "write:0:50", "poll", "send:59"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out.substr(0, run.out.find("error: ")), "send -> 0\nread -> 0 42\nwrite -> 0\n");
    EXPECT_TRUE(Contains(run.out, "has no entry DoGetInDataPort")) << run.out;
    EXPECT_TRUE(Contains(run.out, (programDir() / "libAVR309.so").string())) << run.out;
}

TEST_F(BindingRig, StandardSearchIsUsedWhenNothingLiesBesideTheProgram) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    PlaceLibrary(EMULATOR_PATH, elsewhere);
    const ChildRun run = Probe({"send:58", "path"}, {{"LD_LIBRARY_PATH", elsewhere.string()}});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(elsewhere / "libAVR309.so").string())) << run.out;
}

// Where a decoy lies and how the library path names it; the search must
// never map it, and must go on past it to a good library further along.
struct DecoyCase {
    const char* name;
    const char* decoyFolder;                 // under the current directory; "" is the directory itself
    std::optional<std::string> libraryPath;  // "@good" stands for the absolute folder of a good library
    bool goodLibraryOnPath;
};

void PrintTo(const DecoyCase& decoy, std::ostream* out) { *out << decoy.name; }

class DecoyNeverMapped : public BindingRig, public ::testing::WithParamInterface<DecoyCase> {
protected:
    fs::path marker() const { return root_ / "decoy-was-mapped"; }

    ChildRun ProbeWithDecoy(const std::vector<std::string>& calls) {
        const DecoyCase& decoy = GetParam();
        const fs::path decoyFolder = cwd() / decoy.decoyFolder;
        fs::create_directories(decoyFolder);
        PlaceLibrary(DECOY_MODULE_PATH, decoyFolder);
        const fs::path good = root_ / "good";
        fs::create_directories(good);
        PlaceLibrary(EMULATOR_PATH, good);
        std::optional<std::string> libraryPath = decoy.libraryPath;
        if (libraryPath) {
            const auto at = libraryPath->find("@good");
            if (at != std::string::npos) libraryPath->replace(at, 5, good.string());
        }
        return Probe(calls, {{"LD_LIBRARY_PATH", libraryPath}, {"KESTRANE_DECOY_MARKER", marker().string()}});
    }
};

TEST_P(DecoyNeverMapped, AndTheSearchGoesOn) {
    const ChildRun run = ProbeWithDecoy({"send:58", "path"});
    EXPECT_FALSE(fs::exists(marker())) << "the decoy was mapped into the process";
    EXPECT_FALSE(Contains(run.out, "send -> 77")) << run.out;
    if (GetParam().goodLibraryOnPath) {
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(root_ / "good" / "libAVR309.so").string())) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_TRUE(Contains(run.out, "could not be loaded")) << run.out;
    }
}

TEST_P(DecoyNeverMapped, BesideTheProgramWins) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun run = ProbeWithDecoy({"send:58", "path"});
    EXPECT_FALSE(fs::exists(marker())) << "the decoy was mapped into the process";
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(programDir() / "libAVR309.so").string())) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    LibraryPaths, DecoyNeverMapped,
    ::testing::Values(DecoyCase{"Unset", "", std::nullopt, false},
                      DecoyCase{"Dot", "", ".", false},
                      DecoyCase{"EmptyEntries", "", ":", false},
                      DecoyCase{"Empty", "", "", false},
                      DecoyCase{"DotSlashFolder", "lib", "./lib", false},
                      DecoyCase{"RelativeFolder", "lib", "lib", false},
                      DecoyCase{"ParentRelative", "lib", "../cwd/lib", false},
                      DecoyCase{"DotThenGood", "", ".:@good", true},
                      DecoyCase{"RelativeThenGood", "lib", "lib:@good", true},
                      DecoyCase{"EmptyEntryThenGood", "", ":@good", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The current directory named by its absolute path is refused too, and the
// search still reaches the good library after it.
TEST_F(BindingRig, CurrentDirectoryByAbsolutePathIsRefused) {
    const fs::path marker = root_ / "decoy-was-mapped";
    PlaceLibrary(DECOY_MODULE_PATH, cwd());
    const fs::path good = root_ / "good";
    fs::create_directories(good);
    PlaceLibrary(EMULATOR_PATH, good);
    const ChildRun run = Probe({"send:58", "path"}, {{"LD_LIBRARY_PATH", cwd().string() + ":" + good.string()},
                                                     {"KESTRANE_DECOY_MARKER", marker.string()}});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(good / "libAVR309.so").string())) << run.out;
}

// A file that cannot be loaded does not hide a good one further along.
TEST_F(BindingRig, UnloadableCandidateDoesNotEndTheSearch) {
    const fs::path broken = root_ / "broken";
    const fs::path good = root_ / "good";
    fs::create_directories(broken);
    fs::create_directories(good);
    { std::ofstream(broken / "libAVR309.so") << "not a library"; }
    PlaceLibrary(EMULATOR_PATH, good);
    const ChildRun run = Probe({"send:58", "path"}, {{"LD_LIBRARY_PATH", broken.string() + ":" + good.string()}});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(good / "libAVR309.so").string())) << run.out;
}

TEST_F(BindingRig, EmulatorComesFromItsOwnFolderOnly) {
    const ChildRun missing = Probe({"--emulator", "send:58"});
    EXPECT_EQ(missing.exitCode, 3) << "no emulator folder beside the program:\n" << missing.out;
    EXPECT_TRUE(Contains(missing.out, "emulator")) << missing.out;

    // Neither a library beside the program nor one on the library path stands in for it.
    PlaceLibrary(PARTIAL_MODULE_PATH, programDir());
    const ChildRun stillMissing = Probe({"--emulator", "send:58"}, {{"LD_LIBRARY_PATH", programDir().string()}});
    EXPECT_EQ(stillMissing.exitCode, 3) << stillMissing.out;

    fs::create_directories(programDir() / "emulator");
    PlaceLibrary(EMULATOR_PATH, programDir() / "emulator");
    const ChildRun run = Probe({"--emulator", "send:58", "path", "emulator"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(programDir() / "emulator" / "libAVR309.so").string()))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "emulator yes")) << run.out;
}

TEST_F(BindingRig, ExactFileIsLoadedAndOnlyWhenAbsolute) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    PlaceLibrary(PARTIAL_MODULE_PATH, elsewhere);
    PlaceLibrary(EMULATOR_PATH, programDir());  // must not be chosen instead

    const ChildRun run = Probe({"--file=" + (elsewhere / "libAVR309.so").string(), "send:58", "path", "emulator"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "send -> 0\npath " + fs::canonical(elsewhere / "libAVR309.so").string() + "\nemulator no\n");

    const fs::path marker = root_ / "decoy-was-mapped";
    PlaceLibrary(DECOY_MODULE_PATH, cwd());
    const ChildRun relative = Probe({"--file=libAVR309.so", "send:58"}, {{"KESTRANE_DECOY_MARKER", marker.string()}});
    EXPECT_EQ(relative.exitCode, 3) << relative.out;
    EXPECT_TRUE(Contains(relative.out, "not absolute")) << relative.out;
    EXPECT_FALSE(fs::exists(marker));

    const ChildRun absent = Probe({"--file=" + (elsewhere / "nothing.so").string(), "send:58"});
    EXPECT_EQ(absent.exitCode, 3) << absent.out;
    EXPECT_TRUE(Contains(absent.out, "no such file")) << absent.out;
}

TEST(Binding, LoadsNothingUntilTheFirstCall) {
    kestrane::Avr309Library library;
    EXPECT_EQ(library.LoadedPath(), "");
}

}  // namespace
