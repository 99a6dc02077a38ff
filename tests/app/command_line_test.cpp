// The panel's command line as the option table's own parser reads it (the
// Win32 window's reading, portable) and as the program then decides: each
// argument list either runs the panel on a choice, asks for help, or ends
// with an exact text on a stream and an exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/argument_parser.h"
#include "app/option_table.h"
#include "app/panel_program.h"
#include "common/build_identity.h"
#include "station_log/writer/station_log.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::app {
namespace {

using Source = usb::binding::ModuleLibraryChoice::Source;

// The table is built before the scratch folder exists, so its rows carry this mark and Placed puts
// the real path in when a case runs.
constexpr char kScratch[] = "{scratch}";
// Marks an expected station log that no option named. FolderOf turns it into DefaultFolder() while
// the test runs, because that folder depends on the user's environment.
constexpr char kDefaultFolder[] = "{default}";
// Handed to Decide as the version, so the version cases show that the text printed is the one
// passed in.
constexpr char kVersion[] = "9.87";
// Must stay above kCases, as kRelativeTail must: the rows copy both strings, and objects in one
// file are initialized in the order they are declared.
const std::string kVersionLine = "Kestrane 9.87 (" + common::BuildIdentity() + ")\n";

// What a case expects when the panel runs. The module file may hold the scratch mark and the
// station log the default mark, so neither is compared as it stands.
struct Runs {
    Source module;
    std::string moduleFile;  // kExactFile only
    std::string stationLog;
    std::string monitoring;  // empty: not named
};

// The defaults are the choice for an empty command line, so a row spells out only what its
// arguments change.
Runs Panel(Source module = Source::kSearch, std::string moduleFile = "", std::string stationLog = kDefaultFolder,
           std::string monitoring = "") {
    return {module, std::move(moduleFile), std::move(stationLog), std::move(monitoring)};
}

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as GoogleTest requires.
    std::string name;
    // Without the program's own name: the empty list is the panel started with no arguments.
    std::vector<std::string> arguments;
    // The alternative held here picks the branch of the test that checks the decision.
    std::variant<Runs, HelpAsked, Ending> expected;
};

// Named in the test's name, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The frame shared by the refusals: error stream, program name in front, hint at the help behind,
// status 2. A row gives only the message between them.
Ending Usage(const std::string& message) {
    return {Stream::kError, "kestrane: " + message + "\nTry 'kestrane --help'.\n", 2};
}

// Begins with the closing quote, so a row's message leaves its own quote open: "not 'log" and this
// tail make "not 'log': a relative one would depend on ...".
const std::string kRelativeTail = "': a relative one would depend on the folder the panel is started from";

// Where two things compete, rows pin down which wins: "--help stray" asks for help but "stray
// --help" is refused, and a relative module library is refused before a relative station log
// although it is given second. A control character must come back readable: the single escape byte
// in the stray argument is expected as the four characters \x1b.
const Case kCases[] = {
    // What the panel runs on.
    {"Nothing", {}, Panel()},
    {"Emulator", {"--emulator"}, Panel(Source::kEmulator)},
    {"ModuleLibraryAsNextArgument",
     {"--module-library", "{scratch}/libAVR309.so"},
     Panel(Source::kExactFile, "{scratch}/libAVR309.so")},
    {"ModuleLibraryAfterEquals",
     {"--module-library={scratch}/libAVR309.so"},
     Panel(Source::kExactFile, "{scratch}/libAVR309.so")},
    {"StationLog", {"--station-log", "/srv/kestrane"}, Panel(Source::kSearch, "", "/srv/kestrane")},
    {"StationLogAfterEqualsWithEmulator",
     {"--station-log=/srv/kestrane", "--emulator"},
     Panel(Source::kEmulator, "", "/srv/kestrane")},
    {"LastValueCounts", {"--station-log", "/srv/a", "--station-log", "/srv/b"}, Panel(Source::kSearch, "", "/srv/b")},
    // Linux's table, which has --monitoring.
    {"Monitoring",
     {"--monitoring", "/etc/kestrane/monitoring.conf"},
     Panel(Source::kSearch, "", kDefaultFolder, "/etc/kestrane/monitoring.conf")},
    {"DoubleDashEndsOptions", {"--emulator", "--"}, Panel(Source::kEmulator)},

    // Help and the version, taken as soon as they are read.
    {"Help", {"--help"}, HelpAsked{}},
    {"HelpShort", {"-h"}, HelpAsked{}},
    {"HelpQuestionMark", {"-?"}, HelpAsked{}},
    {"HelpBeforeStray", {"--help", "stray"}, HelpAsked{}},
    {"HelpSlashQuestionMark", {"/?"}, HelpAsked{}},
    {"HelpSlashQuestionMarkAfterOptions", {"--emulator", "/?"}, HelpAsked{}},
    {"Version", {"--version"}, Ending{Stream::kOutput, kVersionLine, 0}},
    {"VersionShort", {"--emulator", "-v"}, Ending{Stream::kOutput, kVersionLine, 0}},

    // What the parser refuses.
    {"Stray", {"stray"}, Usage("unexpected argument 'stray'")},
    {"StrayBeforeHelp", {"stray", "--help"}, Usage("unexpected argument 'stray'")},
    {"LoneDash", {"-"}, Usage("unexpected argument '-'")},
    {"EmptyArgument", {""}, Usage("unexpected argument ''")},
    {"OptionAfterDoubleDash", {"--", "--emulator"}, Usage("unexpected argument '--emulator'")},
    {"SlashQuestionMarkAfterDoubleDash", {"--", "/?"}, Usage("unexpected argument '/?'")},
    {"StrayWithControlCharacters", {"a\x1b[2Jb"}, Usage("unexpected argument 'a\\x1b[2Jb'")},
    {"UnknownOption", {"--no-such-option"}, Usage("Unknown option 'no-such-option'.")},
    {"UnknownLetter", {"-x"}, Usage("Unknown option 'x'.")},
    {"LongNameWithOneDash", {"-help"}, Usage("Unknown option '-help'; options take two dashes: --help")},
    {"SwitchWithOneDash", {"-emulator"}, Usage("Unknown option '-emulator'; options take two dashes: --emulator")},
    {"ValueOptionWithOneDash",
     {"-station-log=/srv/kestrane"},
     Usage("Unknown option '-station-log=/srv/kestrane'; options take two dashes: --station-log")},
    {"UnknownWordWithOneDash", {"-emulate"}, Usage("Unknown option 'emulate'.")},
    {"LettersWithOneDash", {"-hv"}, Usage("Unknown option 'hv'.")},
    {"SwitchWithValue", {"--emulator=yes"}, Usage("Unknown option 'emulator=yes'.")},
    {"DashesOnly", {"---"}, Usage("Unknown option ''.")},
    {"MissingValue", {"--module-library"}, Usage("Missing value after '--module-library'.")},
    {"MissingValueAfterSwitch", {"--emulator", "--station-log"}, Usage("Missing value after '--station-log'.")},

    // What the values' checks refuse, the module library's first.
    {"ValueLooksLikeOption",
     {"--module-library", "--emulator"},
     Usage("--module-library needs an absolute path, not '--emulator" + kRelativeTail)},
    {"EmulatorAndModuleLibrary",
     {"--emulator", "--module-library", "/usr/lib/libAVR309.so"},
     Usage("--emulator and --module-library exclude each other")},
    {"EmptyModuleLibrary", {"--module-library="}, Usage("--module-library needs a path")},
    {"ModuleLibraryFolder",
     {"--module-library", "{scratch}/folder"},
     Usage("--module-library {scratch}/folder: it is a directory; name the module library's file itself, such as "
           "{scratch}/folder/libAVR309.so")},
    {"ModuleLibraryCheckedBeforeStationLog",
     {"--station-log", "log", "--module-library", "lib.so"},
     Usage("--module-library needs an absolute path, not 'lib.so" + kRelativeTail)},
    {"RelativeStationLog",
     {"--station-log", "log"},
     Usage("--station-log needs an absolute path, not 'log" + kRelativeTail)},
    {"EmptyStationLog", {"--station-log="}, Usage("--station-log needs a folder")},
    {"RelativeMonitoring",
     {"--monitoring", "monitoring.conf"},
     Usage("--monitoring needs an absolute path, not 'monitoring.conf" + kRelativeTail)},
    {"EmptyMonitoring", {"--monitoring="}, Usage("--monitoring needs a file")},
};

// The scratch folder is made once for the whole suite and shared by its cases, so a case must
// leave it as it found it.
class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        scratch_ = new testing::ScratchFolder("kestrane-app-test-");
        // The ModuleLibraryFolder case needs a real directory here, since its refusal depends on
        // what the path is and not on how it is spelled.
        std::filesystem::create_directory(scratch_->path() / "folder");
        // Plain text is enough: the cases that name this file expect a decision to run, which is
        // reached without loading it as a library.
        std::ofstream(scratch_->path() / "libAVR309.so") << "a file where a library would be";
    }
    static void TearDownTestSuite() {
        delete scratch_;
        // Cleared so that the static pointer does not dangle once the suite is over; a repeated
        // run sets it anew.
        scratch_ = nullptr;
    }

    // text with the scratch folder (as the system resolves it) in place of
    // its mark.
    static std::string Placed(std::string text) {
        // If the temporary folder is reached through a link, arguments and expectations both get
        // the resolved path, so they agree even where the program resolves it too. The folder must
        // exist, or canonical throws.
        const std::string folder = std::filesystem::canonical(scratch_->path()).string();
        // Replaces each mark, not just the first: the ModuleLibraryFolder message holds two. The
        // search resumes where the path was put in, which ends because the path does not contain
        // the mark itself.
        for (std::size_t at = text.find(kScratch); at != std::string::npos; at = text.find(kScratch, at)) {
            text.replace(at, std::string(kScratch).size(), folder);
        }
        return text;
    }

    // Takes the list by value, so the table's row keeps its marks.
    static std::vector<std::string> Placed(std::vector<std::string> arguments) {
        for (std::string& argument : arguments) argument = Placed(argument);
        return arguments;
    }

    // Only the exact mark means the default folder; other text is the expected path as written.
    static std::filesystem::path FolderOf(const std::string& expected) {
        return expected == kDefaultFolder ? station_log::writer::DefaultFolder() : std::filesystem::path(expected);
    }

    static testing::ScratchFolder* scratch_;
};

testing::ScratchFolder* CommandLineTest::scratch_ = nullptr;

TEST_P(CommandLineTest, DecidesAsTheTableSays) {
    const Case& c = GetParam();
    // The whole way from arguments to decision: the marks are filled in, the parser reads the list
    // against the panel's options, and Decide checks the values or ends with a text.
    const Decision decision = Decide(ParseArguments(Placed(c.arguments), PanelOptions()), kVersion);

    if (const auto* run = std::get_if<Runs>(&c.expected)) {
        const auto* choice = std::get_if<ProgramChoice>(&decision);
        // Fatal, unlike the checks after it, because they dereference the pointer.
        ASSERT_NE(choice, nullptr) << "the panel does not run";
        EXPECT_EQ(choice->module.source, run->module);
        // For a search or the emulator the row's file is empty, so this also checks that no module
        // file was chosen.
        EXPECT_EQ(choice->module.file, std::filesystem::path(Placed(run->moduleFile)));
        EXPECT_EQ(choice->stationLog, FolderOf(run->stationLog));
        // An empty text can stand for "not named" because an empty --monitoring value is refused
        // and never reaches a running panel.
        if (run->monitoring.empty()) {
            EXPECT_FALSE(choice->monitoring.has_value());
        } else {
            // Compares an optional with a path, so a choice that names no file fails here instead
            // of being dereferenced.
            EXPECT_EQ(choice->monitoring, std::filesystem::path(run->monitoring));
        }
    } else if (std::holds_alternative<HelpAsked>(c.expected)) {
        EXPECT_TRUE(std::holds_alternative<HelpAsked>(decision)) << "help is not shown";
    } else {
        // Runs and HelpAsked are ruled out by now, so this get cannot throw.
        const Ending& expected = std::get<Ending>(c.expected);
        const auto* ending = std::get_if<Ending>(&decision);
        ASSERT_NE(ending, nullptr) << "the program does not end with a text";
        // The whole text must match, its line ends included, after the expected one has had its
        // marks filled in.
        EXPECT_EQ(ending->text, Placed(expected.text));
        EXPECT_EQ(ending->stream, expected.stream);
        EXPECT_EQ(ending->status, expected.status);
    }
}

// Names each test after its row, so a failure points at the row and a single case can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::app
