/*
 * Runs a small probe program in child processes and judges from its exit code and output which
 * module library was bound, and when. BindingRig gives each test its own folder tree; a test
 * places libraries in it, then starts the probe with a list of calls to make. Separate processes
 * matter because the dynamic loader reads LD_LIBRARY_PATH at program start and because the search
 * depends on the program's own folder. Exit code 0 means that all calls went through, 3 that the
 * library or an entry could not be bound. Only the last test uses the library class directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "avr309_library.h"
#include "child_process.h"

namespace fs = std::filesystem;

namespace {

using kestrane::testing::ChildRun;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::RunChild;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A temporary folder layout: the probe program in "program/", optionally with
// a module library beside it, a "cwd/" folder and the emulator's state folder.
class BindingRig : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests within a run
        // apart.
        root_ = fs::temp_directory_path() / ("kestrane-binding-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, since copying the
        // probe over an existing file would throw.
        fs::remove_all(root_);
        fs::create_directories(programDir());
        fs::create_directories(cwd());
        fs::create_directories(stateDir());
        // Copied, not run from where it was built, so that the folder beside the program belongs
        // to the test and starts without a library.
        fs::copy_file(PROBE_PATH, programDir() / "probe");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path programDir() const { return root_ / "program"; }
    fs::path cwd() const { return root_ / "cwd"; }
    fs::path stateDir() const { return root_ / "state"; }

    // Stores any module under the file name the binding looks for, whatever the source file is
    // called.
    void PlaceLibrary(const fs::path& library, const fs::path& folder) {
        fs::copy_file(library, folder / kestrane::Avr309Library::FileName(), fs::copy_options::overwrite_existing);
    }

    // emplace leaves an existing key alone, so a test's own LD_LIBRARY_PATH wins over the default
    // here, which is to unset it so that the caller's environment cannot supply a library.
    ChildRun Probe(const std::vector<std::string>& calls, EnvironmentChanges env = {}) {
        env.emplace("AVR309_EMULATOR_DIR", stateDir().string());
        env.emplace("LD_LIBRARY_PATH", std::nullopt);
        return RunChild(programDir() / "probe", calls, cwd(), env);
    }

    fs::path root_;
};

// Two probe processes share only the state folder, so the values 52 and 54 read by the second must
// have been stored there by the first. In "read -> 0 52" the 0 is the reply code and 52 the data.
// A third process, the emulator's tool, then reads the sent byte 83 from the same folder.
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

// Entries are looked up separately: the partial library lacks only DoGetInDataPort, so the three
// calls before poll still succeed, and 42 is the value its read entry stores. The text before
// "error: " is compared exactly, which proves that the failure came at poll and not earlier.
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

// A decoy in the current directory must never be loaded, however the
// library path is set.
class DecoyInCurrentDirectory : public BindingRig, public ::testing::WithParamInterface<std::optional<std::string>> {};

// The decoy answers 77, so that number in the output would show it was used. With no other library
// in place the probe must fail; once the emulator lies beside the program the same call must give
// 0, although the decoy is still in the current directory.
TEST_P(DecoyInCurrentDirectory, IsNeverLoaded) {
    PlaceLibrary(DECOY_MODULE_PATH, cwd());
    const ChildRun alone = Probe({"send:58"}, {{"LD_LIBRARY_PATH", GetParam()}});
    EXPECT_EQ(alone.exitCode, 3) << alone.out;
    EXPECT_FALSE(Contains(alone.out, "send -> 77")) << alone.out;

    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun beside = Probe({"send:58"}, {{"LD_LIBRARY_PATH", GetParam()}});
    EXPECT_EQ(beside.exitCode, 0) << beside.out;
    EXPECT_EQ(beside.out, "send -> 0\n");
}

// The loader takes an empty entry in LD_LIBRARY_PATH as the current directory, so ":" points at
// the decoy just as "." does.
INSTANTIATE_TEST_SUITE_P(LibraryPaths, DecoyInCurrentDirectory,
                         ::testing::Values(std::nullopt, std::string("."), std::string(":"), std::string("")),
                         [](const auto& info) {
                             // Tested first because the lines below dereference the optional. The
                             // values are spelled out as words since a test name may not contain
                             // "." or ":".
                             if (!info.param) return std::string("Unset");
                             if (*info.param == ".") return std::string("Dot");
                             if (*info.param == ":") return std::string("EmptyEntries");
                             return std::string("Empty");
                         });

// Needs no rig: construction alone must succeed with no library in place and leave the path empty.
TEST(Binding, LoadsNothingUntilTheFirstCall) {
    kestrane::Avr309Library library;
    EXPECT_EQ(library.LoadedPath(), "");
}

}  // namespace
