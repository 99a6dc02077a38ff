// A library of the program's own is checked before it is mapped: each thing
// a careless or hostile hand may leave in its place is refused with what it
// is, and a file that passes the checks but is no library is refused by the
// loader without harm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "os/own_library.h"
#include "tests/os/planted_things.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;
using kestrane::testing::WriteFileContent;
using testing::Planted;

class PlantedLibraryTest : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedLibraryTest, IsRefusedWithWhatStandsThere) {
    const ScratchFolder scratch;
    const fs::path library = scratch.path() / "libown.so";
    const std::string unplaced = testing::Plant(GetParam(), library, scratch.path() / "victim");
    if (!unplaced.empty()) GTEST_SKIP() << unplaced;
    const std::optional<std::string> why = WhyNotLoadable(library);
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find(testing::SaidOf(GetParam())), std::string::npos) << *why;
    EXPECT_EQ(OpenOwnLibrary(library).handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Things, PlantedLibraryTest,
                         ::testing::Values(Planted::kSymbolicLink, Planted::kDanglingLink, Planted::kHardLink,
                                           Planted::kFifo, Planted::kFolder, Planted::kDevice),
                         [](const auto& info) { return std::string(testing::NameOf(info.param)); });

TEST(OwnLibraryTest, APlainFileOfTheUsersOwnPasses) {
    const ScratchFolder scratch;
    const fs::path library = scratch.path() / "libown.so";
    WriteFileContent(library, "x");
    ::chmod(library.c_str(), 0755);
    EXPECT_EQ(WhyNotLoadable(library), std::nullopt);
}

TEST(OwnLibraryTest, AFileOtherUsersMayWriteIsRefused) {
    const ScratchFolder scratch;
    const fs::path library = scratch.path() / "libown.so";
    WriteFileContent(library, "x");
    ::chmod(library.c_str(), 0757);
    EXPECT_EQ(WhyNotLoadable(library), "is writable by other users");
}

TEST(OwnLibraryTest, AFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const ScratchFolder scratch;
    const fs::path library = scratch.path() / "libown.so";
    WriteFileContent(library, "x");
    ASSERT_EQ(::chown(library.c_str(), 65534, 65534), 0);
    EXPECT_EQ(WhyNotLoadable(library), "is owned by another user");
}

TEST(OwnLibraryTest, ARelativeOrMissingPathIsRefused) {
    const ScratchFolder scratch;
    EXPECT_EQ(WhyNotLoadable("libown.so"), "is not an absolute path");
    EXPECT_EQ(WhyNotLoadable(scratch.path() / "libown.so"), "does not exist");
    EXPECT_EQ(OpenOwnLibrary(scratch.path() / "libown.so").problem, "does not exist");
}

TEST(OwnLibraryTest, AFileThatIsNoLibraryIsNotLoaded) {
    const ScratchFolder scratch;
    const fs::path library = scratch.path() / "libown.so";
    WriteFileContent(library, "not a library\n");
    const OpenedOwnLibrary opened = OpenOwnLibrary(library);
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.problem.rfind("cannot be loaded: ", 0), 0u) << opened.problem;
}

TEST(OwnLibraryTest, TheProgramsFolderHoldsItsOwnFile) {
    const fs::path folder = ProgramFolder();
    ASSERT_TRUE(folder.is_absolute());
    EXPECT_TRUE(fs::equivalent(folder / fs::read_symlink("/proc/self/exe").filename(), "/proc/self/exe"));
}

}  // namespace
}  // namespace kestrane::os
