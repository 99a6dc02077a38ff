// Which file an exact path or the install's own library folder brings:
// the one the kernel opens, refusals that say what lies there instead, and
// the install folder's place in the search.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/usb/binding/binding_rig.h"

namespace kestrane::usb::binding::testing {
namespace {

using kestrane::testing::Contains;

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
    const ChildRun run =
        Probe({"--file=" + file.string(), "send:58", "path"}, {{"KESTRANE_DECOY_MARKER", marker.string()}});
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
    ::testing::Values(ExactPathCase{"Directory", [](const fs::path& root) { return Folder(root / "folder"); },
                                    "it is a directory", false},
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

INSTANTIATE_TEST_SUITE_P(Installs, InstallFolder,
                         ::testing::Values(InstallFolderCase{"Alone", false, "", true},
                                           InstallFolderCase{"MultiarchAlone", true, "", true},
                                           InstallFolderCase{"AfterTheLibraryPath", false, "path", false},
                                           InstallFolderCase{"AfterTheProgramsFolder", false, "beside", false},
                                           InstallFolderCase{"NeverFromTheCurrentDirectory", false, "cwd", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::usb::binding::testing
