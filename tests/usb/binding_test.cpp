#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "avr309_library.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs a program with the given arguments in cwd, with the environment
// changed as given (nullopt removes a variable), and collects stdout.
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
               const std::map<std::string, std::optional<std::string>>& env) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(cwd.c_str()) != 0) _exit(120);
        for (const auto& [name, value] : env) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    close(pipeEnds[1]);
    ProgramRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

    ProgramRun Probe(const std::vector<std::string>& calls, std::map<std::string, std::optional<std::string>> env = {}) {
        env.emplace("AVR309_EMULATOR_DIR", stateDir().string());
        env.emplace("LD_LIBRARY_PATH", std::nullopt);
        return RunProgram(programDir() / "probe", calls, cwd(), env);
    }

    fs::path root_;
};

TEST_F(BindingRig, BytesAndEepromSurviveAReload) {
    PlaceLibrary(EMULATOR_PATH, programDir());
    const ProgramRun first = Probe({"send:83", "write:0:52", "write:1:54", "path"});
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_TRUE(Contains(first.out, "path " + fs::canonical(programDir() / "libAVR309.so").string())) << first.out;

    const ProgramRun second = Probe({"read:0", "read:1"});
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out, "read -> 0 52\nread -> 0 54\n");

    const ProgramRun sent = RunProgram(EMULATOR_TOOL_PATH, {"sent"}, cwd(), {{"AVR309_EMULATOR_DIR", stateDir().string()}});
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.out, "83\n");
}

TEST_F(BindingRig, MissingLibraryFailsAtTheFirstCallNamingFileAndPlaces) {
    const ProgramRun run = Probe({"path", "send:58"});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(Contains(run.out, "path \n")) << "nothing is loaded before the first call:\n" << run.out;
    EXPECT_TRUE(Contains(run.out, "error: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "libAVR309.so")) << run.out;
    EXPECT_TRUE(Contains(run.out, fs::canonical(programDir()).string())) << run.out;
    EXPECT_TRUE(Contains(run.out, "standard search")) << run.out;
}

TEST_F(BindingRig, MissingEntryFailsAtItsOwnFirstCallOnly) {
    PlaceLibrary(PARTIAL_MODULE_PATH, programDir());
    const ProgramRun run = Probe({"send:58", "read:0", "write:0:50", "poll", "send:59"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.substr(0, run.out.find("error: ")), "send -> 0\nread -> 0 42\nwrite -> 0\n");
    EXPECT_TRUE(Contains(run.out, "has no entry DoGetInDataPort")) << run.out;
    EXPECT_TRUE(Contains(run.out, (programDir() / "libAVR309.so").string())) << run.out;
}

TEST_F(BindingRig, StandardSearchIsUsedWhenNothingLiesBesideTheProgram) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    PlaceLibrary(EMULATOR_PATH, elsewhere);
    const ProgramRun run = Probe({"send:58", "path"}, {{"LD_LIBRARY_PATH", elsewhere.string()}});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "path " + fs::canonical(elsewhere / "libAVR309.so").string())) << run.out;
}

// A decoy in the current directory must never be loaded, however the
// library path is set.
class DecoyInCurrentDirectory : public BindingRig, public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(DecoyInCurrentDirectory, IsNeverLoaded) {
    PlaceLibrary(DECOY_MODULE_PATH, cwd());
    const ProgramRun alone = Probe({"send:58"}, {{"LD_LIBRARY_PATH", GetParam()}});
    EXPECT_EQ(alone.status, 3) << alone.out;
    EXPECT_FALSE(Contains(alone.out, "send -> 77")) << alone.out;

    PlaceLibrary(EMULATOR_PATH, programDir());
    const ProgramRun beside = Probe({"send:58"}, {{"LD_LIBRARY_PATH", GetParam()}});
    EXPECT_EQ(beside.status, 0) << beside.out;
    EXPECT_EQ(beside.out, "send -> 0\n");
}

INSTANTIATE_TEST_SUITE_P(LibraryPaths, DecoyInCurrentDirectory,
                         ::testing::Values(std::nullopt, std::string("."), std::string(":"), std::string("")),
                         [](const auto& info) {
                             if (!info.param) return std::string("Unset");
                             if (*info.param == ".") return std::string("Dot");
                             if (*info.param == ":") return std::string("EmptyEntries");
                             return std::string("Empty");
                         });

TEST(Binding, LoadsNothingUntilTheFirstCall) {
    kestrane::Avr309Library library;
    EXPECT_EQ(library.LoadedPath(), "");
}

}  // namespace
