#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/binding/avr309_library.h"
#include "tests/support/child_process.h"

namespace kestrane::usb::binding::testing {
namespace {

namespace fs = std::filesystem;

using kestrane::testing::ChildRun;
using kestrane::testing::Contains;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::RunChild;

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
        fs::copy_file(library, folder / Avr309Library::FileName(), fs::copy_options::overwrite_existing);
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
    const char* naming;
};

void PrintTo(const MissingEntryCase& missing, std::ostream* out) { *out << missing.name; }

const std::vector<std::string> kBoundEntries{"DoRS232Send", "DoEEPROMWrite", "DoEEPROMRead", "DoGetInDataPort"};

class MissingEntries : public BindingRig, public ::testing::WithParamInterface<MissingEntryCase> {
protected:
    fs::path library() const { return fs::path(MISSING_ENTRY_MODULES) / GetParam().name / "libAVR309.so"; }
    fs::path calls() const { return root_ / "calls"; }

    // Names the file and every entry it lacks, and no entry it has.
    void ExpectNamed(const std::string& message, const fs::path& file) const {
        EXPECT_TRUE(Contains(message, "The module library " + fs::canonical(file).string() + " has no ")) << message;
        EXPECT_TRUE(Contains(message, GetParam().naming)) << message;
        for (const std::string& entry : kBoundEntries) {
            const bool missing = std::count(GetParam().missing.begin(), GetParam().missing.end(), entry) > 0;
            EXPECT_EQ(Contains(message, entry), missing) << entry << " in: " << message;
        }
        EXPECT_TRUE(Contains(message, "before sending anything to the module")) << message;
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
    EXPECT_EQ(record, "DoEEPROMRead 0\nDoRS232Send 58\n");
}

// Whichever entry is called first, the library is refused before that call.
TEST_P(MissingEntries, RefusedBeforeAnyCall) {
    PlaceLibrary(library(), programDir());
    for (const std::vector<std::string>& sequence :
         {std::vector<std::string>{"bind", "send:58"}, {"send:58", "poll"}, {"read:0", "send:58"},
          {"write:0:50", "send:58"}, {"poll", "send:58"}}) {
        const ChildRun run = Probe(sequence, {{"KESTRANE_STAND_IN_CALLS", calls().string()}});
        EXPECT_EQ(run.exitCode, 3) << sequence.front() << ": " << run.out;
        EXPECT_EQ(run.out.rfind("error: ", 0), 0u) << sequence.front() << ": nothing goes before the refusal:\n"
                                                   << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        ExpectNamed(run.out, programDir() / "libAVR309.so");
    }
    EXPECT_FALSE(fs::exists(calls())) << "the library was called";
}

// A refused library leaves nothing bound: each later call is refused alike.
TEST_P(MissingEntries, BindsNothingAndRefusesAgain) {
    ::setenv("KESTRANE_STAND_IN_CALLS", calls().c_str(), 1);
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
    EXPECT_THROW(module.DoEEPROMRead(0, data), ModuleLibraryError);
    EXPECT_THROW(module.DoRS232Send(58), ModuleLibraryError);
    ::unsetenv("KESTRANE_STAND_IN_CALLS");
    EXPECT_FALSE(fs::exists(calls())) << "the library was called";
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, MissingEntries,
    ::testing::Values(
        MissingEntryCase{"without_send", {"DoRS232Send"}, "has no entry DoRS232Send;"},
        MissingEntryCase{"without_write", {"DoEEPROMWrite"}, "has no entry DoEEPROMWrite;"},
        MissingEntryCase{"without_read", {"DoEEPROMRead"}, "has no entry DoEEPROMRead;"},
        MissingEntryCase{"without_in_port", {"DoGetInDataPort"}, "has no entry DoGetInDataPort;"},
        MissingEntryCase{"without_write_and_in_port", {"DoEEPROMWrite", "DoGetInDataPort"},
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
    PlaceLibrary(PLAIN_MODULE_PATH, programDir());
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
    PlaceLibrary(PLAIN_MODULE_PATH, elsewhere);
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

// What an exact path names decides what is loaded: the file the kernel opens
// for it, or a refusal saying what is there instead.
struct ExactPathCase {
    const char* name;
    // Makes the path under the rig's root, beside a decoy where text-wise
    // resolution would lead.
    std::function<fs::path(const fs::path& root)> make;
    const char* expected;  // the loaded file under the root as shown, or the refusal's text
    bool loads;
};

void PrintTo(const ExactPathCase& exact, std::ostream* out) { *out << exact.name; }

class ExactPath : public BindingRig, public ::testing::WithParamInterface<ExactPathCase> {};

TEST_P(ExactPath, LoadsWhatTheKernelOpensOrSaysWhatItIs) {
    const fs::path marker = root_ / "decoy-was-mapped";
    const fs::path file = GetParam().make(root_);
    const ChildRun run = Probe({"--file=" + file.string(), "send:58", "path"},
                               {{"KESTRANE_DECOY_MARKER", marker.string()}});
    EXPECT_FALSE(fs::exists(marker)) << "the decoy was mapped into the process";
    if (GetParam().loads) {
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(root_).string() + "/" + GetParam().expected + "\n"))
            << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_TRUE(Contains(run.out, "could not be loaded: " + std::string(GetParam().expected))) << run.out;
    }
}

fs::path Folder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
}

// real/inner/link.. is real/, where the library lies; text-wise it would be
// the decoy's folder.
fs::path LinkThenParent(const fs::path& root) {
    fs::copy_file(EMULATOR_PATH, Folder(root / "real/inner") / "../libAVR309.so");
    fs::copy_file(DECOY_MODULE_PATH, Folder(root / "at") / "libAVR309.so");
    fs::create_directory_symlink(root / "real/inner", root / "at/link");
    return root / "at/link/../libAVR309.so";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExactPath,
    ::testing::Values(
        ExactPathCase{"Directory", [](const fs::path& root) { return Folder(root / "folder"); }, "it is a directory",
                      false},
        ExactPathCase{"CharacterDevice", [](const fs::path&) { return fs::path("/dev/zero"); },
                      "it is not a regular file (a character device)", false},
        ExactPathCase{"Fifo",
                      [](const fs::path& root) {
                          mkfifo((root / "fifo").c_str(), 0600);
                          return root / "fifo";
                      },
                      "it is not a regular file (a FIFO)", false},
        ExactPathCase{"LinkThenParent", LinkThenParent, "real/libAVR309.so", true},
        ExactPathCase{"NotUtf8",
                      [](const fs::path& root) {
                          const fs::path folder = Folder(root / "\xff\xfe-folder");
                          fs::copy_file(EMULATOR_PATH, folder / "libAVR309.so");
                          return folder / "libAVR309.so";
                      },
                      "\\xff\\xfe-folder/libAVR309.so", true},
        ExactPathCase{"NotUtf8Absent", [](const fs::path& root) { return root / "\xff-none.so"; },
                      "there is no such file", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingRig, MessagesShowBytesThatAreNotUtf8Escaped) {
    const ChildRun run = Probe({"--file=" + (root_ / "\xff\x01-none.so").string(), "send:58"});
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_TRUE(Contains(run.out, (root_ / "\\xff\\x01-none.so").string() + " could not be loaded")) << run.out;
}

// The install the program belongs to brings its library in its own library
// folder (LIBRARY_FOLDER_FROM_PROGRAM seen from the program's folder, or its
// multiarch folder): found after the library path and never before the
// program's own folder.
struct InstallFolderCase {
    const char* name;
    bool inArchitectureFolder;
    const char* rival;  // "" none, "beside" the program, "path" on LD_LIBRARY_PATH, "cwd" started there
    bool installWins;
};

void PrintTo(const InstallFolderCase& install, std::ostream* out) { *out << install.name; }

class InstallFolder : public BindingRig, public ::testing::WithParamInterface<InstallFolderCase> {};

TEST_P(InstallFolder, FoundInItsPlaceInTheSearch) {
    const InstallFolderCase& install = GetParam();
    fs::path folder = programDir() / LIBRARY_FOLDER_FROM_PROGRAM;
    if (install.inArchitectureFolder) {
        if (std::string(LIBRARY_ARCHITECTURE).empty()) GTEST_SKIP() << "no multiarch folder on this system";
        folder /= LIBRARY_ARCHITECTURE;
    }
    PlaceLibrary(EMULATOR_PATH, Folder(folder));
    const fs::path rival = root_ / "rival";
    PlaceLibrary(PLAIN_MODULE_PATH, Folder(rival));
    EnvironmentChanges env;
    fs::path from = cwd();
    if (install.rival == std::string("beside")) PlaceLibrary(PLAIN_MODULE_PATH, programDir());
    if (install.rival == std::string("path")) env.emplace("LD_LIBRARY_PATH", rival.string());
    if (install.rival == std::string("cwd")) from = folder;
    env.emplace("AVR309_EMULATOR_DIR", stateDir().string());
    env.emplace("LD_LIBRARY_PATH", std::nullopt);
    const ChildRun run = RunChild(programDir() / "probe", {"send:58", "path", "emulator"}, from, env);
    if (install.rival == std::string("cwd")) {
        EXPECT_EQ(run.exitCode, 3) << "a library in the current directory was loaded:\n" << run.out;
        EXPECT_TRUE(Contains(run.out, "lies in the current directory")) << run.out;
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Contains(run.out, "path " + fs::canonical(folder / "libAVR309.so").string()), install.installWins)
        << run.out;
    EXPECT_EQ(Contains(run.out, "emulator yes"), install.installWins) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Installs, InstallFolder,
    ::testing::Values(InstallFolderCase{"Alone", false, "", true},
                      InstallFolderCase{"MultiarchAlone", true, "", true},
                      InstallFolderCase{"AfterTheLibraryPath", false, "path", false},
                      InstallFolderCase{"AfterTheProgramsFolder", false, "beside", false},
                      InstallFolderCase{"NeverFromTheCurrentDirectory", false, "cwd", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Binding, LoadsNothingUntilTheFirstCall) {
    Avr309Library library;
    EXPECT_EQ(library.LoadedPath(), "");
}

}  // namespace
}  // namespace kestrane::usb::binding::testing
