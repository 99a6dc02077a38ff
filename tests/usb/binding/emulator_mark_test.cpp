// Our emulator told from its bytes, without loading it: the mark is found
// wherever it lies in the file, and nothing less than the whole mark counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"
#include "usb/binding/avr309_library.h"
#include "usb/protocol/avr309_entries.h"

namespace kestrane::usb::binding::testing {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;
using kestrane::testing::WriteFileContent;

constexpr std::size_t kPiece = 1 << 16;  // what the reading takes at once
const std::string kMark = AVR309_EMULATOR_MARK;

struct MarkCase {
    const char* name;
    std::function<fs::path(const fs::path& root)> make;  // the file to look at
    bool marked;
};

void PrintTo(const MarkCase& markCase, std::ostream* out) { *out << markCase.name; }

fs::path FileHolding(const fs::path& root, const std::string& content) {
    WriteFileContent(root / "libAVR309.so", content);
    return root / "libAVR309.so";
}

const MarkCase kMarkCases[] = {
    {"the emulator's library", [](const fs::path&) { return fs::path(EMULATOR_PATH); }, true},
    {"a library without the mark", [](const fs::path&) { return fs::path(PLAIN_MODULE_PATH); }, false},
    {"the mark across two pieces read",
     [](const fs::path& root) { return FileHolding(root, std::string(kPiece - 5, 'x') + kMark + "tail"); }, true},
    {"the mark at the very end",
     [](const fs::path& root) { return FileHolding(root, std::string(3 * kPiece, 'x') + kMark); }, true},
    {"the mark cut short at the end",
     [](const fs::path& root) { return FileHolding(root, std::string(kPiece, 'x') + kMark.substr(0, 10)); }, false},
    {"the mark's two halves apart",
     [](const fs::path& root) {
         return FileHolding(root, kMark.substr(0, 8) + std::string(kPiece, 'x') + kMark.substr(8));
     },
     false},
    {"an empty file", [](const fs::path& root) { return FileHolding(root, ""); }, false},
    {"no file at all", [](const fs::path& root) { return root / "missing.so"; }, false},
};

class EmulatorMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EmulatorMark, IsFoundOnlyWhole) {
    const ScratchFolder scratch;
    EXPECT_EQ(Avr309Library::CarriesEmulatorMark(GetParam().make(scratch.path())), GetParam().marked);
}

INSTANTIATE_TEST_SUITE_P(Files, EmulatorMark, ::testing::ValuesIn(kMarkCases));

}  // namespace
}  // namespace kestrane::usb::binding::testing
