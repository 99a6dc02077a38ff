// The emulator's state folder as avr309-emulator reads it. The input holds
// the folder's files, separated by form feeds: settings, eeprom.bin, calls.log.1,
// calls.log, serial.log.1, serial.log (a file not given is missing). Reading
// commands (status, sent, log, eeprom) change nothing and agree with one
// another and with the parsers; a missing file is made as a fresh one; a
// change (plug) touches only the link, and only in a readable settings file.

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "usb/emulator/records.h"
#include "usb/emulator/settings.h"
#include "usb/emulator/state_folder.h"
#include "usb/tools/avr309-emulator/emulator_commands.h"

namespace {

namespace fs = std::filesystem;
using kestrane::testing::fuzz::Require;
using namespace kestrane::usb::emulator;
using kestrane::usb::tools::emulator::Command;
using kestrane::usb::tools::emulator::Execute;
using kestrane::usb::tools::emulator::ToolFailure;
using kestrane::usb::tools::emulator::Verb;

// The values index kFileNames, Files and the input's parts alike, so a new file takes the same
// place in all of them, before kPartCount.
enum Part { kSettings, kEeprom, kOlderCalls, kCalls, kOlderSerial, kSerial, kPartCount };
constexpr std::array<const char*, kPartCount> kFileNames = {"settings",  "eeprom.bin",   "calls.log.1",
                                                            "calls.log", "serial.log.1", "serial.log"};

// One folder for the run, named to the tool by AVR309_EMULATOR_DIR, and
// removed at exit.
class RunFolder {
public:
    RunFolder() {
        // mkdtemp writes the folder's real name over the X's, so path_ and the variable are set
        // only after it.
        std::string name = (fs::temp_directory_path() / "kestrane-fuzz-state-XXXXXX").string();
        Require(mkdtemp(name.data()) != nullptr, "a temporary folder can be made");
        path_ = name;
        setenv("AVR309_EMULATOR_DIR", name.c_str(), 1);
    }
    ~RunFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& Folder() {
    // Made on the first call, which comes from Plant, so the variable is set before any command
    // runs.
    static const RunFolder folder;
    return folder.path();
}

// A missing file gives nullopt and an empty one an empty string; CheckReading depends on telling
// the two apart.
std::optional<std::string> Content(Part part) {
    std::ifstream in(Folder() / kFileNames[part], std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Files = std::array<std::optional<std::string>, kPartCount>;

Files Contents() {
    Files files;
    for (int part = 0; part < kPartCount; ++part) files[part] = Content(static_cast<Part>(part));
    return files;
}

void Plant(const std::vector<std::string_view>& parts) {
    // Whatever the last input left goes first, or its files would pass for this one's. Parts fill
    // the names from the front: two parts write settings and eeprom.bin and leave the four records
    // missing, and parts after the sixth are dropped.
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
    for (std::size_t part = 0; part < parts.size() && part < kPartCount; ++part) {
        std::ofstream(Folder() / kFileNames[part], std::ios::binary) << parts[part];
    }
}

// The command's output, or nullopt when the tool refused with a reason.
std::optional<std::string> Run(Verb verb) {
    Command command;
    command.verb = verb;
    std::ostringstream out;
    // Only ToolFailure counts as a refusal. Any other exception leaves Run and ends the fuzz run
    // as a finding.
    try {
        Execute(command, out);
    } catch (const ToolFailure& failure) {
        Require(*failure.what() != '\0', "a refusal says why");
        return std::nullopt;
    }
    return out.str();
}

std::vector<std::string_view> Lines(std::string_view text) { return kestrane::testing::fuzz::SplitParts(text, "\n"); }

// The rest of the first line that begins with start: "link: plugged" after "link: " gives
// "plugged". The result points into text, which must outlive it.
std::optional<std::string_view> LineAfter(std::string_view text, std::string_view start) {
    for (const std::string_view line : Lines(text)) {
        if (line.starts_with(start)) return line.substr(start.size());
    }
    return std::nullopt;
}

std::size_t LineCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += c == '\n';
    return count;
}

// The bytes shown by "eeprom": 16 a line in hex after the offset.
std::string DumpedBytes(std::string_view dump) {
    std::string bytes;
    for (const std::string_view line : Lines(dump)) {
        // Cutting at the bar keeps the text column from being read as hex, and taking the offset
        // as a word keeps it out of the bytes: "0000  5a ff  |Z.|" gives 5A and FF.
        std::istringstream words(std::string(line.substr(0, line.find("  |"))));
        std::string offset;
        words >> offset;
        unsigned byte = 0;
        while (words >> std::hex >> byte) bytes += static_cast<char>(byte);
    }
    return bytes;
}

void CheckReading(const Files& given) {
    // Status runs first because it makes the missing files; the contents taken after it are what
    // every later command is held to.
    const std::optional<std::string> status = Run(Verb::kStatus);
    Require(status.has_value(), "status reads a folder of regular files");
    const Files files = Contents();
    for (int part = 0; part < kPartCount; ++part) {
        if (given[part]) Require(files[part] == given[part], "status changes no file");
    }
    // Compared as optionals, so an older record that was missing has to stay missing, where the
    // other files may be made.
    Require(files[kOlderCalls] == given[kOlderCalls] && files[kOlderSerial] == given[kOlderSerial],
            "the older records are made only by moving a full record");
    Require(files[kSettings] && (given[kSettings] || ReadSettingsText(*files[kSettings]).settings == Settings{}),
            "missing settings are made fresh");
    const std::string erased(kEepromSize, static_cast<char>(kErasedByte));
    Require(files[kEeprom] && (given[kEeprom] || *files[kEeprom] == erased), "a missing EEPROM is made erased");
    Require(files[kCalls] && files[kSerial] && (given[kCalls] || files[kCalls]->empty()) &&
                (given[kSerial] || files[kSerial]->empty()),
            "a missing record is made empty");

    const std::optional<Settings> settings = ReadSettingsText(*files[kSettings]).settings;
    const std::optional<std::string_view> link = LineAfter(*status, "link: ");
    // Damaged settings do not make status fail; it leaves out the link line, and CheckPlug uses
    // that as the sign of damage.
    if (link) Require(settings && *link == (settings->plugged ? "plugged" : "unplugged"), "status shows the link read");
    if (!settings) Require(!link, "status shows no link from damaged settings");

    // The two parts are joined with nothing between them, so an unfinished older part runs on into
    // the newer one: "a" and "b\n" are one line, "ab", and status has to count 1.
    const std::string calls = files[kOlderCalls].value_or("") + *files[kCalls];
    const std::optional<std::string> log = Run(Verb::kLog);
    Require(log == calls, "log shows the call log, older part first, as it is");
    const auto callCount = LineAfter(*status, "calls logged: ");
    Require(callCount && callCount->substr(0, callCount->find(' ')) == std::to_string(LineCount(calls)),
            "status counts each line of the call log");

    // Joined before parsing, as the call log is, so a line begun in the older file and ended in
    // the newer is parsed whole.
    const std::vector<SerialByteRecord> records = ParseSerialRecord(files[kOlderSerial].value_or("") + *files[kSerial]);
    std::string expectedSent;
    for (const SerialByteRecord& record : records) expectedSent += std::to_string(record.byte) + '\n';
    Require(Run(Verb::kSent) == expectedSent, "sent shows each serial byte recorded, oldest first");
    Require(LineAfter(*status, "serial bytes recorded: ") == std::to_string(records.size()),
            "status counts the serial bytes that sent shows");

    const std::optional<std::string> dump = Run(Verb::kDumpEeprom);
    // An EEPROM file one byte short or long must be refused, not shown in part.
    Require(dump.has_value() == (files[kEeprom]->size() == kEepromSize),
            "eeprom shows an EEPROM file of the full size only");
    if (dump) Require(DumpedBytes(*dump) == *files[kEeprom], "eeprom shows the file's bytes");
    Require(Contents() == files, "reading commands change no file");
}

// Runs after CheckReading, whose status has made any missing file, so before[kSettings] holds a
// value when it is read below.
void CheckPlug() {
    const Files before = Contents();
    const std::optional<std::string> status = Run(Verb::kStatus);
    const bool readable = status && LineAfter(*status, "link: ");
    const bool plugged = Run(Verb::kPlug).has_value();
    Require(plugged == readable, "plug changes readable settings and refuses damaged ones");
    Files after = Contents();
    if (plugged) {
        // Settings are compared as parsed values, since plug may write the same settings in other
        // words than the input used.
        std::optional<Settings> expected = ReadSettingsText(*before[kSettings]).settings;
        expected->plugged = true;
        Require(ReadSettingsText(*after[kSettings]).settings == expected, "plug changes the link only");
        // With the settings file checked, its old text is put back so that one comparison covers
        // the rest. After a refusal this step is skipped, and the settings must then be unchanged
        // byte for byte.
        after[kSettings] = before[kSettings];
    }
    Require(after == before, "plug changes no other file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts =
        kestrane::testing::fuzz::SplitParts(kestrane::testing::fuzz::TextOf(data, size), "\f");
    Plant(parts);
    Files given;
    // The same bounds as in Plant, so given says exactly which files were written and with what.
    for (std::size_t part = 0; part < parts.size() && part < kPartCount; ++part) given[part] = std::string(parts[part]);
    CheckReading(given);
    CheckPlug();
    return 0;
}
