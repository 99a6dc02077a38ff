// Our emulator told by its mark, an entry of the library bound: the
// emulator's library is, however its path reaches it; a library without the
// entry is not, even one whose bytes hold the mark's text; nothing bound is
// no emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::usb::binding::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;

struct MarkCase {
    const char* name;
    std::function<fs::path(const fs::path& root)> make;  // the file to bind
    bool bound;
    bool marked;
};

void PrintTo(const MarkCase& markCase, std::ostream* out) { *out << markCase.name; }

fs::path LinkTo(const fs::path& root, const fs::path& target) {
    fs::create_symlink(target, root / "libAVR309.so");
    return root / "libAVR309.so";
}

const MarkCase kMarkCases[] = {
    {"the emulator's library", [](const fs::path&) { return fs::path(EMULATOR_PATH); }, true, true},
    {"the emulator's library through a link", [](const fs::path& root) { return LinkTo(root, EMULATOR_PATH); }, true,
     true},
    {"a library without the mark", [](const fs::path&) { return fs::path(PLAIN_MODULE_PATH); }, true, false},
    {"a library holding the mark's text, not its entry",
     [](const fs::path&) { return fs::path(MARK_TEXT_MODULE_PATH); }, true, false},
    {"no file at all", [](const fs::path& root) { return root / "missing.so"; }, false, false},
};

class EmulatorMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EmulatorMark, IsAnEntryOfTheLibraryBound) {
    const ScratchFolder scratch;
    Avr309Library library(ModuleLibraryChoice::ExactFile(GetParam().make(scratch.path())));
    bool bound = true;
    try {
        library.Bind();
    } catch (const ModuleLibraryError&) {
        bound = false;
    }
    EXPECT_EQ(bound, GetParam().bound);
    EXPECT_EQ(library.IsEmulator(), GetParam().marked);
}

INSTANTIATE_TEST_SUITE_P(Files, EmulatorMark, ::testing::ValuesIn(kMarkCases));

}  // namespace
}  // namespace kestrane::usb::binding::testing
