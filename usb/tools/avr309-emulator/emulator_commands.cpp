/*
 * Carries out a parsed command on the emulated module's state folder, starting from Execute. Apart
 * from repair's first step, commands that use the folder open it, take its lock and only then read
 * or change files, so that what they see holds still until the lock goes out of scope. A failed
 * step leaves as ToolFailure before later steps run. Watch keeps the folder open but takes the
 * lock anew at each look, and SerialFollower works out which records are new.
 */
#include "usb/tools/avr309-emulator/emulator_commands.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "control/serial_meaning.h"
#include "os/clock.h"
#include "usb/emulator/state_folder.h"

namespace kestrane::usb::tools::emulator {

using namespace ::kestrane::usb::emulator;

namespace {

// The pause between two looks of Watch, spent without the lock.
constexpr std::uint32_t kWatchPollMs = 50;
// DumpLine reads this many bytes from its start without a bound check, so the EEPROM size must be
// a multiple of it: 512 bytes make 32 lines.
constexpr std::size_t kBytesPerDumpLine = 16;

std::filesystem::path RequireStateFolderPath() {
    std::string error;
    const std::optional<std::filesystem::path> path = ResolveStateFolder(error);
    if (!path) throw ToolFailure(error);
    return *path;
}

StateFolder OpenStateFolder() {
    const std::filesystem::path path = RequireStateFolderPath();
    std::string error;
    std::optional<StateFolder> folder = StateFolder::Open(path, RecordLimits::FromEnvironment(), error);
    if (!folder) throw ToolFailure(error);
    return std::move(*folder);
}

// Constructing a Lock does not by itself prove that it is held, so this has to follow each
// construction before the folder's files are used.
void RequireLock(const StateFolder::Lock& lock) {
    if (!lock.held()) throw ToolFailure(lock.failure());
}

// Notes on lines passed over go to stderr, the settings being usable.
SettingsReading ReadSettingsNoting(StateFolder& folder) {
    SettingsReading reading = folder.ReadSettings();
    for (const std::string& note : reading.notes) common::Complain("avr309-emulator", note);
    return reading;
}

Settings RequireSettings(StateFolder& folder) {
    const SettingsReading reading = ReadSettingsNoting(folder);
    // Damaged settings stop the command here, before anything is written; repair and reset do not
    // come through this check and can replace them.
    if (!reading.settings) throw ToolFailure(reading.problem);
    return *reading.settings;
}

void RequireHealthyEeprom(StateFolder& folder) {
    const EepromHealth health = folder.CheckEeprom();
    if (health.condition != EepromCondition::kHealthy) throw ToolFailure(DescribeEepromProblem(health));
}

void Store(StateFolder& folder, const Settings& settings) {
    if (!folder.ReplaceSettings(settings)) throw ToolFailure(folder.Failure());
}

// Changes one setting under the lock.
template <typename Change>
void ChangeSettings(Change change) {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    // Reading, changing and storing happen under one lock, so a change made by another holder of
    // the lock cannot fall between the read and the write and be lost.
    Settings settings = RequireSettings(folder);
    change(settings);
    Store(folder, settings);
}

// A record that cannot be read ends the command instead of passing for an empty one.
std::string ReadRequired(const std::filesystem::path& path) {
    std::string failure;
    std::optional<std::string> content = ReadRecordTail(path, kLongestRecordRead, failure);
    if (!content) throw ToolFailure(failure);
    return std::move(*content);
}

// The older part first, then the current one.
std::string ReadRecord(const std::filesystem::path& older, const std::filesystem::path& current) {
    return ReadRequired(older) + ReadRequired(current);
}

// Takes the second space-separated word of a log line. For "123 DoRS232Send 65" start is 3 and end
// is 15, so 11 characters from position 4 are taken. Without a second space the word runs to the
// end of the line; without any space the result is empty.
std::string EntryOfCallLine(std::string_view line) {
    const std::size_t start = line.find(' ');
    if (start == std::string_view::npos) return {};
    const std::size_t end = line.find(' ', start + 1);
    return std::string(line.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

std::map<std::string, std::size_t> CountCalls(std::string_view log) {
    std::map<std::string, std::size_t> counts;
    // Only lines ended by a newline are counted; a last line without one is left out. Dropping the
    // counted line from the front of the view lets the next search start at position 0.
    for (std::size_t end = log.find('\n'); end != std::string_view::npos; end = log.find('\n')) {
        ++counts[EntryOfCallLine(log.substr(0, end))];
        log.remove_prefix(end + 1);
    }
    return counts;
}

void PrintCallCounts(std::string_view log, std::ostream& out) {
    const std::map<std::string, std::size_t> counts = CountCalls(log);
    std::size_t total = 0;
    for (const auto& [entry, count] : counts) total += count;
    out << "calls logged: " << total;
    // The first entry opens the bracket and later ones get a comma: "calls logged: 3 (DoEEPROMRead
    // 1, DoRS232Send 2)". With no calls the loop never runs, and the closing bracket is left out
    // too.
    const char* separator = " (";
    for (const auto& [entry, count] : counts) {
        out << separator << entry << ' ' << count;
        separator = ", ";
    }
    out << (counts.empty() ? "" : ")") << '\n';
}

void PrintSettings(const SettingsReading& reading, std::ostream& out) {
    const std::optional<Settings>& settings = reading.settings;
    // Damaged settings are printed here instead of thrown, so status can go on to the EEPROM and
    // the records.
    if (!settings) {
        out << "settings: damaged, the module does not answer until repaired: " << reading.problem << '\n';
        return;
    }
    out << "link: " << (settings->plugged ? "plugged" : "unplugged") << '\n'
        << "delay per call: "
        << (settings->delayMs == 0 ? std::string("off") : std::to_string(settings->delayMs) + " ms") << '\n'
        << "EEPROM reads: "
        << (settings->failReads ? "failing (result " + std::to_string(AVR309_REFUSED) + ")" : std::string("normal"))
        << '\n'
        << "fault: " << NameOf(settings->fault) << '\n'
        << "data port: direction " << unsigned{settings->portDirection} << ", output " << unsigned{settings->portOutput}
        << '\n';
}

void PrintEepromHealth(StateFolder& folder, std::ostream& out) {
    const EepromHealth health = folder.CheckEeprom();
    if (health.condition != EepromCondition::kHealthy) {
        out << "EEPROM file: " << DescribeEepromProblem(health) << '\n';
        return;
    }
    std::size_t written = 0;
    if (const std::optional<EepromImage> image = folder.ReadEeprom()) {
        // The comparison adds 1 for each byte that differs from the erased value and 0 otherwise.
        for (const std::uint8_t byte : *image) written += byte != kErasedByte;
    }
    out << "EEPROM file: ok, " << kEepromSize << " bytes, " << written << " not erased (not 255)\n";
}

void ShowStatus(std::ostream& out) {
    StateFolder folder = OpenStateFolder();
    // One lock covers the whole report, so the settings, EEPROM health and counts belong to the
    // same moment.
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    const StateFolderPaths& paths = folder.paths();
    out << "state folder: " << paths.folder.string() << '\n';
    PrintSettings(ReadSettingsNoting(folder), out);
    PrintEepromHealth(folder, out);
    PrintCallCounts(ReadRecord(paths.olderCalls, paths.calls), out);
    out << "serial bytes recorded: " << ParseSerialRecord(ReadRecord(paths.olderSerial, paths.serial)).size() << '\n';
}

std::string DumpLine(const EepromImage& image, std::size_t start) {
    // The longest text written here is four characters and the terminating zero: "1f0 " for an
    // address, or two spaces and two digits for a byte.
    char text[8];
    std::snprintf(text, sizeof text, "%03zx ", start);
    std::string line = text;
    std::string printable;
    for (std::size_t offset = 0; offset < kBytesPerDumpLine; ++offset) {
        const std::uint8_t byte = image[start + offset];
        // The ninth byte gets a second space, which splits the line into two groups of eight.
        std::snprintf(text, sizeof text, "%s%02x", offset == kBytesPerDumpLine / 2 ? "  " : " ", byte);
        line += text;
        // Only printable ASCII is shown as itself: 0x41 gives "A", while 0x0a and 0xff give a dot.
        printable += (byte >= 32 && byte < 127) ? static_cast<char>(byte) : '.';
    }
    return line + "  |" + printable + "|\n";
}

// Runs an EEPROM command with the lock held and the file found healthy. The folder and the lock
// end with this function, so the callable must finish its work inside the call and keep no
// reference to the folder.
template <typename Use>
void WithHealthyEeprom(Use use) {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    RequireHealthyEeprom(folder);
    use(folder);
}

void DumpEeprom(std::ostream& out) {
    WithHealthyEeprom([&out](StateFolder& folder) {
        const std::optional<EepromImage> image = folder.ReadEeprom();
        if (!image) throw ToolFailure(folder.Failure());
        for (std::size_t start = 0; start < kEepromSize; start += kBytesPerDumpLine) out << DumpLine(*image, start);
    });
}

void ReadEepromByte(std::uint16_t address, std::ostream& out) {
    WithHealthyEeprom([&out, address](StateFolder& folder) {
        std::uint8_t value = 0;
        if (!folder.ReadEepromByte(address, value)) throw ToolFailure(folder.Failure());
        // Without the conversion the stream would print the byte as a character: 65 would come out
        // as "A".
        out << unsigned{value} << '\n';
    });
}

void WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    WithHealthyEeprom([address, value](StateFolder& folder) {
        if (!folder.WriteEepromByte(address, value)) throw ToolFailure(folder.Failure());
    });
}

void PrintSent(std::ostream& out) {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    const StateFolderPaths& paths = folder.paths();
    for (const SerialByteRecord& record : ParseSerialRecord(ReadRecord(paths.olderSerial, paths.serial))) {
        out << unsigned{record.byte} << '\n';
    }
}

void PrintLog(std::ostream& out) {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    out << ReadRecord(folder.paths().olderCalls, folder.paths().calls);
}

// Takes no lock itself; Clear and Reset call it while they hold theirs.
void ClearRecords(StateFolder& folder) {
    if (!folder.ClearRecords()) throw ToolFailure(folder.Failure());
}

void Clear() {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    ClearRecords(folder);
}

void Reset(std::ostream& out) {
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    // The order matters when a step fails: the EEPROM goes first, then the settings, then the
    // records, and a throw leaves the later ones as they were. The old settings are not read, so
    // damaged ones do not prevent a reset.
    if (!folder.EraseEeprom()) throw ToolFailure(folder.Failure());
    Store(folder, Settings{});
    ClearRecords(folder);
    out << "reset: the EEPROM is erased (every byte 255: the stored channel is lost), the records are cleared,\n"
           "the settings are the defaults ('avr309-emulator repair' mends settings and keeps the EEPROM)\n";
}

// Mends what keeps the folder from being used, except the EEPROM, which is
// left as it is: entries that are not regular files are taken away and made
// anew, and the settings are rewritten with every line that could be read.
void Repair(std::ostream& out) {
    const std::filesystem::path path = RequireStateFolderPath();
    std::string failure;
    // This works on the bare path because the lock can only be taken on a folder already opened,
    // and opening comes after the misplaced entries are gone.
    const std::optional<std::vector<std::string>> cleared = ClearMisplacedEntries(StateFolderPaths(path), failure);
    if (!cleared) throw ToolFailure(failure);
    for (const std::string& entry : *cleared) out << "repair: took away " << entry << '\n';
    StateFolder folder = OpenStateFolder();
    const StateFolder::Lock lock(folder);
    RequireLock(lock);
    const SettingsReading reading = ReadSettingsNoting(folder);
    // Uses readable, not settings, since settings is empty when the file is damaged.
    Store(folder, reading.readable);
    out << "repair: settings rewritten" << (reading.settings ? "" : ", keeping what could be read")
        << "; eeprom.bin is left as it is\n";
}

// Follows the serial record across rotation and clearing, opening the files
// anew under the lock at each look. The file followed is known by its first
// line: when the current file starts otherwise, the one followed has been
// moved to its ".1" file (its rest is read there) or cleared. Records are
// also told apart by their time, which only grows.
class SerialFollower {
public:
    // From the start of the current file (the older one has been shown), or
    // from its end.
    SerialFollower(const StateFolderPaths& paths, bool fromStart) : paths_(paths) {
        // The older file counts as seen in both cases: Watch has either printed it or is meant to
        // skip it. Its last time then keeps those records out of the first TakeNew.
        std::string seen = ReadRequired(paths_.olderSerial);
        // From the start, firstLine_ stays empty and offset_ 0, so the first TakeNew reads the
        // current file whole. Otherwise the position is set behind its last complete line.
        if (!fromStart) {
            const std::string current = ReadRequired(paths_.serial);
            Follow(current);
            seen += current;
        }
        const std::vector<SerialByteRecord> records = ParseSerialRecord(seen);
        if (!records.empty()) newest_ = records.back().nanoseconds;
    }

    // New complete lines since the last call.
    std::vector<SerialByteRecord> TakeNew() {
        const std::string current = ReadRequired(paths_.serial);
        std::string text;
        // Same first line and no shorter than before means the same file has grown. With offset_
        // at 40 and 60 bytes now present, the last 20 are new.
        if (FirstLine(current) == firstLine_ && current.size() >= offset_) {
            text = current.substr(offset_);
        } else {
            // The current file is another one now. If the file followed was moved at 70 bytes with
            // offset_ at 40, its last 30 bytes come from the older file, and the whole current
            // file is added behind them. If neither file matches, the records were cleared and
            // only the current file counts.
            const std::string older = ReadRequired(paths_.olderSerial);
            // An empty file followed may have been filled and moved since.
            if (firstLine_.empty()) {
                text = older;
            } else if (FirstLine(older) == firstLine_ && older.size() > offset_) {
                text = older.substr(offset_);
            }
            text += current;
        }
        // The position moves to the current file in each case, also after a move or clearing, so
        // the next look starts from there.
        Follow(current);
        std::vector<SerialByteRecord> records;
        for (const SerialByteRecord& record : ParseSerialRecord(text)) {
            // Drops records met again when a file is reread in full. With newest_ at 200, records
            // timed 150 and 200 are skipped; one at 250 is kept and raises newest_ to 250.
            if (newest_ && record.nanoseconds <= *newest_) continue;
            records.push_back(record);
            newest_ = record.nanoseconds;
        }
        return records;
    }

private:
    // Keeps the newline, so an empty result means that the file has no complete line yet.
    static std::string FirstLine(std::string_view text) {
        const std::size_t end = text.find('\n');
        return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
    }

    // Only complete lines count as read.
    void Follow(const std::string& current) {
        firstLine_ = FirstLine(current);
        const std::size_t lastLineEnd = current.rfind('\n');
        // For "a\nbc" the last newline is at 1 and offset_ becomes 2, leaving "bc" to be read
        // again once its line is complete.
        offset_ = lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1;
    }

    StateFolderPaths paths_;
    std::string firstLine_;
    std::uint64_t offset_ = 0;
    // Empty until a first record has been seen; until then no record is held back by its time.
    std::optional<std::uint64_t> newest_;
};

void PrintWatched(const std::vector<SerialByteRecord>& records, std::ostream& out) {
    for (const SerialByteRecord& record : records) {
        out << record.nanoseconds << ' ' << unsigned{record.byte} << ' ' << DescribeSerialByte(record.byte) << '\n';
    }
    // Flushed after each look, so that a reader behind a pipe gets the bytes without waiting for a
    // full buffer.
    out.flush();
}

[[noreturn]] void Watch(bool fromBeginning, std::ostream& out) {
    StateFolder folder = OpenStateFolder();
    std::optional<SerialFollower> follower;
    {
        // Printing the older file and setting up the follower share one lock, so the files cannot
        // be moved between the two by another holder and leave a gap.
        const StateFolder::Lock lock(folder);
        RequireLock(lock);
        std::fprintf(stderr, "watching serial bytes in %s (time in ns, byte, meaning); stop with Ctrl-C\n",
                     folder.paths().folder.string().c_str());
        if (fromBeginning) {
            PrintWatched(ParseSerialRecord(ReadRequired(folder.paths().olderSerial)), out);
        }
        follower.emplace(folder.paths(), fromBeginning);
    }
    for (;;) {
        std::vector<SerialByteRecord> records;
        {
            // The lock ends with this block, before printing and sleeping, so a slow output does
            // not keep other users of the folder waiting.
            const StateFolder::Lock lock(folder);
            RequireLock(lock);
            records = follower->TakeNew();
        }
        PrintWatched(records, out);
        os::SleepForMilliseconds(kWatchPollMs);
    }
}

}  // namespace

void Execute(const Command& command, std::ostream& out) {
    switch (command.verb) {
        case Verb::kHelp: out << UsageText(); return;
        case Verb::kStatus: return ShowStatus(out);
        case Verb::kPlug: return ChangeSettings([](Settings& settings) { settings.plugged = true; });
        case Verb::kUnplug: return ChangeSettings([](Settings& settings) { settings.plugged = false; });
        case Verb::kDumpEeprom: return DumpEeprom(out);
        case Verb::kReadEeprom: return ReadEepromByte(command.address, out);
        case Verb::kWriteEeprom: return WriteEepromByte(command.address, command.value);
        case Verb::kSent: return PrintSent(out);
        case Verb::kLog: return PrintLog(out);
        // Needs no return: Watch is [[noreturn]] and leaves only by an exception or the end of the
        // process, so control cannot run on into kClear.
        case Verb::kWatch: Watch(command.fromBeginning, out);
        case Verb::kClear: return Clear();
        case Verb::kReset: return Reset(out);
        case Verb::kRepair: return Repair(out);
        case Verb::kDelay:
            return ChangeSettings([&command](Settings& settings) { settings.delayMs = command.delayMs; });
        case Verb::kFailReads:
            return ChangeSettings([&command](Settings& settings) { settings.failReads = command.enable; });
        case Verb::kFault: return ChangeSettings([&command](Settings& settings) { settings.fault = command.fault; });
    }
}

}  // namespace kestrane::usb::tools::emulator
