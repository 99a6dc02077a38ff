// The Win32 window's help from the option table: on a console every row in
// two columns, in the table's order; in a message box every row's names on a
// line of their own, their help indented below, and no line long enough for
// the box to wrap.

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/module_choice.h"
#include "app/option_help.h"
#include "app/option_table.h"

namespace kestrane::app {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(OptionHelpTest, ConsoleListsEveryRowInOrderWithItsHelpInTheSecondColumn) {
    const std::vector<std::string> lines = Lines(ConsoleHelpText(kProgramDescription, PanelOptions()));
    ASSERT_GE(lines.size(), 4 + PanelOptions().size());
    EXPECT_EQ(lines[0], "Usage: kestrane [options]");
    EXPECT_EQ(lines[1], kProgramDescription);
    EXPECT_EQ(lines[3], "Options:");
    for (std::size_t i = 0; i < PanelOptions().size(); ++i) {
        const PanelOption& option = PanelOptions()[i];
        const std::string& line = lines[4 + i];
        EXPECT_EQ(line.rfind("  " + Spelled(option.names.front()), 0), 0u) << line;
        EXPECT_EQ(line.find(option.help), line.size() - option.help.size()) << line;
        EXPECT_GE(line.size() - option.help.size(), 27u) << line;
        if (option.TakesValue()) {
            EXPECT_NE(line.find(" <" + std::string(option.valueName) + ">  "), std::string::npos) << line;
        }
    }
}

// The table's rows as help names them (Linux's table, with --monitoring).
constexpr const char* kNamesAsListed[] = {"-?, -h, --help",          "-v, --version",       "--emulator",
                                          "--module-library <PATH>", "--station-log <DIR>", "--monitoring <FILE>"};

TEST(OptionHelpTest, BoxPutsEachRowOnItsOwnLineAboveItsIndentedHelp) {
    const std::vector<std::string> lines = Lines(BoxHelpText(kProgramDescription, PanelOptions()));
    // Only a word longer than a line may make one longer.
    for (const std::string& line : lines) {
        if (line.size() > 4 + 40) {
            EXPECT_EQ(line.find(' ', line.find_first_not_of(' ')), std::string::npos) << line;
        }
    }
    ASSERT_EQ(PanelOptions().size(), std::size(kNamesAsListed));
    for (std::size_t row = 0; row < PanelOptions().size(); ++row) {
        const PanelOption& option = PanelOptions()[row];
        const std::string names = kNamesAsListed[row];
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != names) ++at;
        ASSERT_LT(at + 1, lines.size()) << "no line of its own for " << names;
        std::string help;
        for (std::size_t i = at + 1; i < lines.size() && lines[i].rfind("    ", 0) == 0; ++i) {
            help += (help.empty() ? "" : " ") + lines[i].substr(4);
        }
        EXPECT_EQ(help, option.help) << names;
    }
}

}  // namespace
}  // namespace kestrane::app
