/*
 * Checks which library file the binding loads, when it loads it and which files it refuses. Most
 * tests place library copies in the rig's folders, run the probe there as a child process and
 * judge it by exit status, printed lines and files left behind. Two parameterised suites repeat
 * their checks over libraries that lack entries and over decoys on the library path; in both, a
 * file that never appears shows that the library was not called or not mapped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/usb/binding/binding_rig.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::usb::binding::testing {
namespace {

namespace fs = std::filesystem;

using kestrane::testing::ChildRun;
using kestrane::testing::Contains;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::RunChild;

// Each Probe call is a new process, so the second run can see 52 and 54 only if the emulator saved
// them in the state folder that both runs share.
TEST_F(BindingRig, BytesAndEepromSurviveAReload) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun first = Probe({"send:83", "write:0:52", "write:1:54", "path"});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_TRUE(Contains(first.out, "path " + fs::canonical(programDir() / "libAVR309.so").string())) << first.out;

    const ChildRun second = Probe({"read:0", "read:1"});
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(second.out, "read -> 0 52\nread -> 0 54\n");

    // The tool is not started through Probe, so it must be given the same state folder here; 83
    // alone shows that the EEPROM writes do not count as sent bytes.
    const ChildRun sent = RunChild(EMULATOR_TOOL_PATH, {"sent"}, cwd(), {{"AVR309_EMULATOR_DIR", stateDir().string()}});
    EXPECT_EQ(sent.exitCode, 0);
    EXPECT_EQ(sent.out, "83\n");
}

// The probe's path call must not trigger loading, so its empty line comes out before the send
// fails with the probe's status 3 for binding errors.
TEST_F(BindingRig, MissingLibraryFailsAtTheFirstCallNamingFileAndPlaces) {
    const ChildRun run = Probe({"path", "send:58"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(Contains(run.out, "path \n")) << "nothing is loaded before the first call:\n" << run.out;
    EXPECT_TRUE(Contains(run.out, "error: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "libAVR309.so")) << run.out;
    EXPECT_TRUE(Contains(run.out, fs::canonical(programDir()).string())) << run.out;
    EXPECT_TRUE(Contains(run.out, "standard search")) << run.out;
}

TEST_F(BindingRig, BindLoadsTheFileBeforeAnyCall) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun run = Probe({"path", "bind", "bind", "path", "emulator"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "path \nbound\nbound\npath " + fs::canonical(programDir() / "libAVR309.so").string() +
                           "\nemulator yes\n");
    const ChildRun sent = RunChild(EMULATOR_TOOL_PATH, {"sent"}, cwd(), {{"AVR309_EMULATOR_DIR", stateDir().string()}});
    EXPECT_EQ(sent.exitCode, 0);
    EXPECT_EQ(sent.out, "") << "binding sent bytes";
}

// A module library lacking entries the panel calls: one folder per case
// (tests/support/stand_in_module.cmake), the entries it lacks, and how the
// message names them.
struct MissingEntryCase {
    const char* name;
    std::vector<std::string> missing;
    // Includes the closing semicolon, so a message that goes on to list a further entry does not
    // match.
    const char* naming;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure shows the parameter as raw bytes.
void PrintTo(const MissingEntryCase& missing, std::ostream* out) { *out << missing.name; }

const std::vector<std::string> kBoundEntries{"DoRS232Send", "DoEEPROMWrite", "DoEEPROMRead", "DoGetInDataPort"};

class MissingEntries : public BindingRig, public ::testing::WithParamInterface<MissingEntryCase> {
protected:
    // Must come out absolute, because one test passes it to ExactFile, which refuses relative
    // paths.
    fs::path library() const { return fs::path(MISSING_ENTRY_MODULES) / GetParam().name / "libAVR309.so"; }
    fs::path calls() const { return root_ / "calls"; }

    // Names the file and every entry it lacks, and no entry it has.
    void ExpectNamed(const std::string& message, const fs::path& file) const {
        // The message quotes the full path, so folder and test names must not contain an entry
        // name or the word decorated, or the checks below would misfire. The file must exist, as
        // canonical throws otherwise.
        EXPECT_TRUE(Contains(message, "The module library " + fs::canonical(file).string() + " has no ")) << message;
        EXPECT_TRUE(Contains(message, GetParam().naming)) << message;
        for (const std::string& entry : kBoundEntries) {
            const bool missing = std::count(GetParam().missing.begin(), GetParam().missing.end(), entry) > 0;
            // Checked both ways: for without_write_and_in_port the write and input port entries
            // must appear, and the send and read entries must not.
            EXPECT_EQ(Contains(message, entry), missing) << entry << " in: " << message;
        }
        EXPECT_TRUE(Contains(message, "before sending anything to the module")) << message;
        // A next step follows; plain stand-ins have no decorated names to speak of.
        EXPECT_TRUE(Contains(message, " Put the module's host library libAVR309.so in its place;")) << message;
        EXPECT_FALSE(Contains(message, "decorated")) << message;
    }
};

// The stand-ins' record is what shows that no call reached them.
TEST_F(BindingRig, CompleteStandInRecordsItsCalls) {
    const fs::path calls = root_ / "calls";
    PlaceLibrary(fs::path(MISSING_ENTRY_MODULES) / "complete" / "libAVR309.so", programDir());
    const ChildRun run = Probe({"read:0", "send:58"}, {{"KESTRANE_STAND_IN_CALLS", calls.string()}});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "read -> 0 52\nsend -> 0\n");
    std::ifstream recorded(calls);
    const std::string record((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    // An exact match also shows that binding makes no calls of its own: one line per probe call,
    // in order, with the address or byte.
    EXPECT_EQ(record, "DoEEPROMRead 0\nDoRS232Send 58\n");
}

// Whichever entry is called first, the library is refused before that call.
TEST_P(MissingEntries, RefusedBeforeAnyCall) {
    PlaceLibrary(library(), programDir());
    for (const std::vector<std::string>& sequence : {std::vector<std::string>{"bind", "send:58"},
                                                     {"send:58", "poll"},
                                                     {"read:0", "send:58"},
                                                     {"write:0:50", "send:58"},
                                                     {"poll", "send:58"}}) {
        // The probe stops at its first error, so the second call of each sequence runs only if the
        // first was wrongly let through.
        const ChildRun run = Probe(sequence, {{"KESTRANE_STAND_IN_CALLS", calls().string()}});
        EXPECT_EQ(run.exitCode, 3) << sequence.front() << ": " << run.out;
        EXPECT_EQ(run.out.rfind("error: ", 0), 0u) << sequence.front() << ": nothing goes before the refusal:\n"
                                                   << run.out;
        // One newline means one line: for bind, send:58 no bound line may come before the error
        // and no send result after it.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        ExpectNamed(run.out, programDir() / "libAVR309.so");
    }
    EXPECT_FALSE(fs::exists(calls())) << "the library was called";
}

// A refused library leaves nothing bound: each later call is refused alike.
TEST_P(MissingEntries, BindsNothingAndRefusesAgain) {
    ::setenv("KESTRANE_STAND_IN_CALLS", calls().c_str(), 1);
    // Runs in this process because the probe exits at its first error and could not show a second
    // attempt on the same object.
    Avr309Library module(ModuleLibraryChoice::ExactFile(library()));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            module.Bind();
            ADD_FAILURE() << "bound a library that lacks entries";
        } catch (const ModuleLibraryError& error) {
            ExpectNamed(error.what(), library());
        }
        EXPECT_EQ(module.LoadedPath(), "");
        EXPECT_FALSE(module.IsEmulator());
    }
    std::uint8_t data = 0;
    // Entry calls bind on demand, so after the failed attempts they must throw too: in the
    // without_read case the library does have DoRS232Send, and it must still not be reached.
    EXPECT_THROW(module.DoEEPROMRead(0, data), ModuleLibraryError);
    EXPECT_THROW(module.DoRS232Send(58), ModuleLibraryError);
    ::unsetenv("KESTRANE_STAND_IN_CALLS");
    EXPECT_FALSE(fs::exists(calls())) << "the library was called";
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, MissingEntries,
    ::testing::Values(MissingEntryCase{"without_send", {"DoRS232Send"}, "has no entry DoRS232Send;"},
                      MissingEntryCase{"without_write", {"DoEEPROMWrite"}, "has no entry DoEEPROMWrite;"},
                      MissingEntryCase{"without_read", {"DoEEPROMRead"}, "has no entry DoEEPROMRead;"},
                      MissingEntryCase{"without_in_port", {"DoGetInDataPort"}, "has no entry DoGetInDataPort;"},
                      MissingEntryCase{"without_write_and_in_port",
                                       {"DoEEPROMWrite", "DoGetInDataPort"},
                                       "has no entries DoEEPROMWrite and DoGetInDataPort;"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    // Must be true exactly when libraryPath contains @good, since it decides whether success or
    // status 3 is expected.
    bool goodLibraryOnPath;
};

void PrintTo(const DecoyCase& decoy, std::ostream* out) { *out << decoy.name; }

class DecoyNeverMapped : public BindingRig, public ::testing::WithParamInterface<DecoyCase> {
protected:
    // The decoy creates this from an initialiser, so even a mapping that is undone at once leaves
    // it behind.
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
            // 5 is the length of @good: in .:@good it is found at 2, and the value becomes .:
            // followed by the absolute folder.
            if (at != std::string::npos) libraryPath->replace(at, 5, good.string());
        }
        // Relative entries resolve against the child's current directory, which Probe sets to
        // cwd(), so lib, ./lib and ../cwd/lib all lead to the decoy.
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

// The library beside the program and the one in good are copies of the same file, so the printed
// path is what tells which was loaded.
TEST_P(DecoyNeverMapped, BesideTheProgramWins) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ChildRun run = ProbeWithDecoy({"send:58", "path"});
    EXPECT_FALSE(fs::exists(marker())) << "the decoy was mapped into the process";
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(programDir() / "libAVR309.so").string())) << run.out;
}

// A lone colon holds two empty entries, which the Linux loader takes as the current directory, so
// such a case names the decoy's folder without writing it.
INSTANTIATE_TEST_SUITE_P(LibraryPaths, DecoyNeverMapped,
                         ::testing::Values(DecoyCase{"Unset", "", std::nullopt, false},
                                           DecoyCase{"Dot", "", ".", false}, DecoyCase{"EmptyEntries", "", ":", false},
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
    // The decoy's folder comes first, so the search meets it before the good one; being absolute
    // does not make an entry acceptable when it is the current directory.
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
    // Order matters: with good first, the broken file would never be tried.
    const ChildRun run = Probe({"send:58", "path"}, {{"LD_LIBRARY_PATH", broken.string() + ":" + good.string()}});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(good / "libAVR309.so").string())) << run.out;
}

TEST_F(BindingRig, EmulatorComesFromItsOwnFolderOnly) {
    const ChildRun missing = Probe({"--emulator", "send:58"});
    EXPECT_EQ(missing.exitCode, 3) << "no emulator folder beside the program:\n" << missing.out;
    EXPECT_TRUE(Contains(missing.out, "emulator")) << missing.out;

    // Neither a library beside the program nor one on the library path stands in for it.
    PlaceLibrary(PLAIN_MODULE_PATH, programDir());
    // The plain library loads normally when chosen by file, so status 3 here comes from refusing
    // to fall back, not from a bad file.
    const ChildRun stillMissing = Probe({"--emulator", "send:58"}, {{"LD_LIBRARY_PATH", programDir().string()}});
    EXPECT_EQ(stillMissing.exitCode, 3) << stillMissing.out;

    fs::create_directories(programDir() / "emulator");
    PlaceLibrary(EMULATOR_PATH, programDir() / "emulator");
    // The plain library still lies beside the program, so this also shows that the emulator folder
    // takes precedence.
    const ChildRun run = Probe({"--emulator", "send:58", "path", "emulator"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(programDir() / "emulator" / "libAVR309.so").string()))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "emulator yes")) << run.out;
}

TEST_F(BindingRig, ExactFileIsLoadedAndOnlyWhenAbsolute) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    PlaceLibrary(PLAIN_MODULE_PATH, elsewhere);
    PlaceLibrary(EMULATOR_PATH, programDir());  // must not be chosen instead

    const ChildRun run = Probe({"--file=" + (elsewhere / "libAVR309.so").string(), "send:58", "path", "emulator"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Both libraries would answer the send, so the path and emulator no are what show that the one
    // beside the program was passed over.
    EXPECT_EQ(run.out, "send -> 0\npath " + fs::canonical(elsewhere / "libAVR309.so").string() + "\nemulator no\n");

    const fs::path marker = root_ / "decoy-was-mapped";
    // A real file lies where the relative name would lead, so the refusal must come from the name
    // and not from a missing file.
    PlaceLibrary(DECOY_MODULE_PATH, cwd());
    const ChildRun relative = Probe({"--file=libAVR309.so", "send:58"}, {{"KESTRANE_DECOY_MARKER", marker.string()}});
    EXPECT_EQ(relative.exitCode, 3) << relative.out;
    EXPECT_TRUE(Contains(relative.out, "not absolute")) << relative.out;
    EXPECT_FALSE(fs::exists(marker));

    // An absolute path to nothing gets its own message, with no fallback to the emulator beside
    // the program.
    const ChildRun absent = Probe({"--file=" + (elsewhere / "nothing.so").string(), "send:58"});
    EXPECT_EQ(absent.exitCode, 3) << absent.out;
    EXPECT_TRUE(Contains(absent.out, "no such file")) << absent.out;
}

TEST(Binding, LoadsNothingUntilTheFirstCall) {
    Avr309Library library;
    EXPECT_EQ(library.LoadedPath(), "");
}

}  // namespace
}  // namespace kestrane::usb::binding::testing
