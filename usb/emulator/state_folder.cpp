/*
 * Keeps the emulated module's settings, EEPROM bytes and records in one folder that several
 * processes may share. Open makes the folder and whatever files are missing; after that a caller
 * constructs a Lock, checks held(), and only then uses the other methods. Taking the lock collects
 * what the folder watch saw and distrusts the kept files concerned, so that their names are looked
 * at again. New files and full replacements are put in place atomically, while WriteSettings and
 * WriteEepromByte write into the existing file. Methods that return bool leave their reason in
 * failure_.
 */
#include "usb/emulator/state_folder.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace kestrane::usb::emulator {
namespace {

namespace fs = std::filesystem;
using os::File;
using os::OpenMode;

// A few times what FormatSettings writes, for blank lines and notes.
constexpr std::size_t kLongestSettingsText = 4096;

using os::BytesOf;
using os::TemporaryOf;

// The emulator's words for what os::ReplaceAtomically met. A folder that
// cannot be synced leaves the new file in place: that is no failure here.
bool ReplaceFileAtomically(const fs::path& path, std::span<const std::uint8_t> content, std::string& failure) {
    const os::Replacement replacement = os::ReplaceAtomically(path, content, os::kReadableFile);
    switch (replacement.failedAt) {
        case os::ReplaceStep::kDone:
        case os::ReplaceStep::kSyncFolder: return true;
        case os::ReplaceStep::kCreate:
            // Names both paths: the target that was asked for and the temporary file that could
            // not be created.
            failure = "cannot write " + path.string() + " (" +
                      DescribeFailure("create", replacement.temporary, replacement.refused) + ")";
            return false;
        case os::ReplaceStep::kWrite:
            failure = "cannot write " + replacement.temporary.string() + ": " + replacement.reason;
            return false;
        // Leaves the switch for the message below, which a step not listed here would get as well.
        case os::ReplaceStep::kRename: break;
    }
    failure = "cannot replace " + path.string() + ": " + replacement.reason;
    return false;
}

EepromImage ErasedImage() {
    EepromImage image;
    image.fill(kErasedByte);
    return image;
}

// The state files' names, as the folder's watch tells them.
constexpr std::string_view kLockName = "lock";
constexpr std::string_view kSettingsName = "settings";
constexpr std::string_view kEepromName = "eeprom.bin";
constexpr std::string_view kCallsName = "calls.log";
constexpr std::string_view kSerialName = "serial.log";

constexpr std::string_view kEepromAdvice = "; the module does not answer until then";

}  // namespace

StateFolderPaths::StateFolderPaths(const fs::path& folderPath)
    : folder(folderPath),
      lock(folderPath / kLockName),
      settings(folderPath / kSettingsName),
      eeprom(folderPath / kEepromName),
      calls(folderPath / kCallsName),
      olderCalls(folderPath / "calls.log.1"),
      serial(folderPath / kSerialName),
      olderSerial(folderPath / "serial.log.1") {}

// Reset is suggested only for a wrong size or for something that is no file. A file that is merely
// denied may still hold the stored channel, so there the advice is to restore the permission.
std::string DescribeEepromProblem(const EepromHealth& health) {
    const std::string reset = "; 'avr309-emulator reset' makes an erased one (the stored channel is lost)";
    switch (health.condition) {
        case EepromCondition::kHealthy: return {};
        case EepromCondition::kWrongSize:
            return "eeprom.bin holds " + std::to_string(health.size) + " bytes instead of " +
                   std::to_string(kEepromSize) + reset + std::string(kEepromAdvice);
        case EepromCondition::kNotAFile: return "eeprom.bin " + health.reason + reset + std::string(kEepromAdvice);
        case EepromCondition::kDenied:
            return "eeprom.bin cannot be opened: " + health.reason +
                   "; give it back read and write permission (chmod u+rw eeprom.bin in the state folder)" +
                   std::string(kEepromAdvice);
        case EepromCondition::kUnreadable: break;
    }
    return "eeprom.bin cannot be opened: " + health.reason + std::string(kEepromAdvice);
}

// The other members take their names from paths_, which must stay declared ahead of them, since
// members are initialised in the order of their declaration.
StateFolder::StateFolder(const fs::path& folder, RecordLimits limits)
    : paths_(folder),
      lock_(paths_.lock, OpenMode::kReadWrite),
      settings_(paths_.settings, OpenMode::kRead),
      eeprom_(paths_.eeprom, OpenMode::kUpdate),
      calls_(paths_.calls, paths_.olderCalls, limits.calls),
      serial_(paths_.serial, paths_.olderSerial, limits.serial) {}

std::optional<StateFolder> StateFolder::Open(const fs::path& folderPath, RecordLimits limits, std::string& error) {
    std::error_code failure;
    fs::create_directories(folderPath, failure);
    // is_directory runs only when creation gave no error, so it cannot overwrite the reason for a
    // failed one. An entry that exists but is no folder leaves `failure` clear, hence the fixed
    // words "not a folder".
    if (failure || !fs::is_directory(folderPath, failure)) {
        error = "cannot use state folder " + folderPath.string() + ": " +
                (failure ? failure.message() : std::string("not a folder"));
        return std::nullopt;
    }
    StateFolder folder(folderPath, limits);
    {
        // Let go of before the folder is moved out.
        const Lock lock(folder);
        if (!lock.held()) {
            error = lock.failure();
            return std::nullopt;
        }
        if (!folder.CreateMissingFiles()) {
            error = folder.failure_;
            return std::nullopt;
        }
    }
    return folder;
}

// Returns false so that a caller can record the reason and fail in one statement.
bool StateFolder::Fail(std::string failure) {
    failure_ = std::move(failure);
    return false;
}

// Open calls this, and so do ReadSettings and CheckEeprom when their file has vanished since. The
// lock must be held: otherwise another process could make and fill a file between the check and
// the replacement, and its content would be lost.
bool StateFolder::CreateMissingFiles() {
    // Whatever stands at the name counts as present, even if it is not a regular file, so nothing
    // is replaced here.
    if (!os::StatusOfPath(paths_.settings) &&
        !ReplaceFileAtomically(paths_.settings, BytesOf(FormatSettings({})), failure_)) {
        return false;
    }
    if (!os::StatusOfPath(paths_.eeprom) && !ReplaceFileAtomically(paths_.eeprom, ErasedImage(), failure_)) {
        return false;
    }
    // A reader of a record always finds the file.
    return calls_.CreateIfMissing(failure_) && serial_.CreateIfMissing(failure_);
}

// failure_ must stay declared ahead of held_, because TakeLock writes to it while held_ is being
// initialised.
StateFolder::Lock::Lock(StateFolder& folder) : folder_(folder), held_(folder.TakeLock(failure_)) {}

StateFolder::Lock::~Lock() {
    if (held_) folder_.LetGoOfLock();
}

// Tries the kept lock file first, which saves opening it again, and then a newly opened one. On
// both ways NoteChanges waits until the lock is held, because before that another process may
// still be changing the files.
bool StateFolder::TakeLock(std::string& failure) {
    // A forked child shares its parent's open files, their lock among them.
    if (watch_.Inherited()) {
        ForgetKeptFiles();
        watch_ = {};
        // Lets NoteChanges start a watch of the child's own, even if the parent could not have
        // one.
        watchUnavailable_ = false;
    }
    // The kept lock file serves when its name still stands for it once it is
    // held: the file, or the whole folder, may have been replaced meanwhile.
    if (lock_.IsOpen() && lock_.file().LockExclusive()) {
        // Comes before Verify so that news of a replaced lock file reaches lock_ before it is
        // asked whether its name still holds.
        NoteChanges();
        if (lock_.Verify()) return true;
    }
    ForgetKeptFiles();  // closing the lock file lets go of its lock
    File* file = lock_.Reach();
    if (file == nullptr) {
        failure = DescribeFailure("lock", paths_.lock, lock_.Refused());
        return false;
    }
    if (!file->LockExclusive()) {
        // The reason is read before Forget, since closing a file can overwrite the system's last
        // error.
        failure = "cannot lock " + paths_.lock.string() + ": " + os::LastFailure();
        lock_.Forget();
        return false;
    }
    NoteChanges();
    return true;
}

void StateFolder::NoteChanges() {
    if (watch_.TakeChanges(changes_)) {
        for (const os::FolderWatch::Change& change : changes_) Distrust(change);
        return;
    }
    // Anything may have changed: every name is looked at again, after the
    // watch is made anew so that nothing from now on goes unnoticed.
    DistrustAll();
    // A watch that could not be started is not tried again at every lock. The flag stays set until
    // a forked child clears its copy, and meanwhile all the files are distrusted each time.
    if (!watchUnavailable_) {
        watch_ = os::FolderWatch::Start(paths_.folder);
        watchUnavailable_ = !watch_.Watching();
    }
}

void StateFolder::Distrust(const os::FolderWatch::Change& change) {
    const std::string_view name = change.name;
    // For these files a change of content alone counts as well: the settings text has to be read
    // again, and eeprom.bin may have another size. Names that match nothing, such as calls.log.1,
    // are passed over.
    if (name == kLockName) lock_.Distrust();
    if (name == kSettingsName) settings_.Distrust();
    if (name == kEepromName) eeprom_.Distrust();
    // A record written to is still the same file; only its size changed,
    // which an append asks the file for.
    if (change.contentOnly) return;
    if (name == kCallsName) calls_.Distrust();
    if (name == kSerialName) serial_.Distrust();
}

void StateFolder::DistrustAll() {
    lock_.Distrust();
    settings_.Distrust();
    eeprom_.Distrust();
    calls_.Distrust();
    serial_.Distrust();
}

// The files stay open only where the system lets an open file be replaced. Elsewhere, or when
// unlocking fails, all of them are closed, which lets go of the lock too and does not hinder
// another process's rename.
void StateFolder::LetGoOfLock() {
    if (os::HeldFilesCanBeReplaced() && lock_.file().Unlock()) return;
    ForgetKeptFiles();
}

void StateFolder::ForgetKeptFiles() {
    lock_.Forget();
    settings_.Forget();
    eeprom_.Forget();
    calls_.Forget();
    serial_.Forget();
}

// Does the least work that will serve: it returns the kept reading if the file is unchanged,
// returns it also if a new read finds the same text, and parses only text that differs.
SettingsReading StateFolder::ReadSettings() {
    // Trusted only once read: no change since.
    if (settingsReading_ && settings_.Trusted()) return *settingsReading_;
    File* file = settings_.Reach();
    // A file that has vanished is made anew with the defaults and reached once more. If something
    // stands there that cannot be opened, it is left alone and reported below.
    if (file == nullptr && !os::StatusOfPath(paths_.settings) && CreateMissingFiles()) file = settings_.Reach();
    SettingsReading reading;
    if (file == nullptr) {
        reading.problem = DescribeFailure("read", paths_.settings, settings_.Refused());
        return reading;
    }
    // As many bytes as the file holds, so that one read takes them.
    std::array<std::uint8_t, kLongestSettingsText + 1> buffer;
    // The buffer has one byte more than a file may hold, so that an overlong one shows itself:
    // 5000 bytes give a length of 4097, and a full read then exceeds the limit of 4096 below.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(settings_.Size(), buffer.size()));
    const std::optional<std::size_t> count = file->ReadAt(0, std::span(buffer).first(length));
    if (!count) {
        // Without this the next call could answer from the kept reading and hide that the file
        // cannot be read.
        settings_.Distrust();
        reading.problem = "cannot read " + paths_.settings.string() + ": " + os::LastFailure();
        return reading;
    }
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), *count);
    // Equal text means an equal reading, problem and notes included. This holds for an overlong
    // file too: its first 4097 bytes are what was kept, and they lead to the same problem.
    if (settingsReading_ && text == settingsText_) return *settingsReading_;
    if (*count > kLongestSettingsText) {
        reading.problem = paths_.settings.string() + " is longer than " + std::to_string(kLongestSettingsText) +
                          " bytes; 'avr309-emulator repair' rewrites it";
    } else {
        reading = ReadSettingsText(text);
        if (!reading.problem.empty()) {
            reading.problem = paths_.settings.string() + " is damaged, " + reading.problem +
                              "; 'avr309-emulator repair' rewrites it, keeping what can be read";
        }
        for (std::string& note : reading.notes) note = paths_.settings.string() + ", " + note;
    }
    settingsText_.assign(text);
    // Readings of damaged or overlong files are kept as well. A failed open or read has returned
    // by now and leaves the kept pair as it was.
    settingsReading_ = reading;
    return reading;
}

bool StateFolder::WriteSettings(const Settings& settings) {
    // Done before the write, so that after one that fails halfway the next ReadSettings goes to
    // the file and not to the kept reading.
    settings_.Distrust();
    const std::string text = FormatSettings(settings);
    File file = File::Open(paths_.settings, OpenMode::kReadWrite);
    if (!file.IsOpen()) return Fail(DescribeFailure("write", paths_.settings, file));
    // The new text is laid over the old and the rest cut off. Going from "delay-ms 1000" to
    // "delay-ms 5" makes the text three bytes shorter, and without Truncate the old last three
    // bytes would remain.
    if (!file.WriteAt(0, BytesOf(text)) || !file.Truncate(text.size())) {
        return Fail("cannot write " + paths_.settings.string() + ": " + os::LastFailure());
    }
    return true;
}

bool StateFolder::ReplaceSettings(const Settings& settings) {
    settings_.Forget();  // Windows renames over no open file
    return ReplaceFileAtomically(paths_.settings, BytesOf(FormatSettings(settings)), failure_);
}

EepromHealth StateFolder::CheckEeprom() {
    // Opened as the module's calls open it, so that what is healthy here
    // can be used there; an erased one is made only where nothing stands.
    File* file = eeprom_.Reach();
    if (file == nullptr && !os::StatusOfPath(paths_.eeprom) && CreateMissingFiles()) file = eeprom_.Reach();
    if (file == nullptr) {
        const File& refused = eeprom_.Refused();
        switch (refused.Problem()) {
            case os::OpenProblem::kNotRegular: return {EepromCondition::kNotAFile, 0, refused.Failure()};
            case os::OpenProblem::kDenied: return {EepromCondition::kDenied, 0, refused.Failure()};
            default: return {EepromCondition::kUnreadable, 0, refused.Failure()};
        }
    }
    const std::uint64_t size = eeprom_.Size();
    // Only the exact size passes. With 511 bytes, reading address 511 would find nothing.
    if (size != kEepromSize) return {EepromCondition::kWrongSize, size, {}};
    return {EepromCondition::kHealthy, size, {}};
}

bool StateFolder::ReadEepromByte(std::uint16_t address, std::uint8_t& value) {
    const File file = File::Open(paths_.eeprom, OpenMode::kRead);
    if (!file.IsOpen()) return Fail(DescribeFailure("read", paths_.eeprom, file));
    // Read into a local first, so that `value` keeps what it held when the read fails.
    std::uint8_t byte = 0;
    // An empty optional also differs from 1, so a failed read and one that finds no byte both end
    // here.
    if (file.ReadAt(address, std::span(&byte, 1)) != 1) {
        return Fail("cannot read " + paths_.eeprom.string() + ": " + os::LastFailure());
    }
    value = byte;
    return true;
}

bool StateFolder::WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    File* file = eeprom_.Reach();
    if (file == nullptr) return Fail(DescribeFailure("write", paths_.eeprom, eeprom_.Refused()));
    // The sync is tried only after a good write, and its failure counts as the write's, because
    // success promises that the byte is on the disk.
    if (!file->WriteAt(address, std::span(&value, 1)) || !file->SyncData()) {
        return Fail("cannot write " + paths_.eeprom.string() + ": " + os::LastFailure());
    }
    return true;
}

std::optional<EepromImage> StateFolder::ReadEeprom() {
    const File file = File::Open(paths_.eeprom, OpenMode::kRead);
    if (!file.IsOpen()) {
        Fail(DescribeFailure("read", paths_.eeprom, file));
        return std::nullopt;
    }
    EepromImage image;
    // A short read fails as well, so no partly filled image is handed out.
    if (file.ReadAt(0, image) != image.size()) {
        Fail("cannot read " + paths_.eeprom.string() + ": " + os::LastFailure());
        return std::nullopt;
    }
    return image;
}

bool StateFolder::EraseEeprom() {
    eeprom_.Forget();
    // Whatever stands in the file's place goes (a link itself, not what it
    // points to), so that reset always repairs.
    if (const auto named = os::StatusOfPath(paths_.eeprom); named && !named->regular) {
        std::error_code error;
        // The error is not examined: an entry that could not be removed is met again by the
        // replacement below, whose result decides.
        fs::remove_all(paths_.eeprom, error);
    }
    return ReplaceFileAtomically(paths_.eeprom, ErasedImage(), failure_);
}

bool StateFolder::ClearRecords() {
    const bool callsCleared = calls_.Clear(failure_);
    // The serial record is cleared even when the calls record failed. Its reason goes to a string
    // of its own, so that with two failures the one for the calls record is kept.
    std::string serialFailure;
    const bool serialCleared = serial_.Clear(serialFailure);
    if (callsCleared && !serialCleared) failure_ = serialFailure;
    return callsCleared && serialCleared;
}

std::optional<std::vector<std::string>> ClearMisplacedEntries(const StateFolderPaths& paths, std::string& failure) {
    std::vector<std::string> cleared;
    for (const fs::path* path : {&paths.lock, &paths.settings, &paths.eeprom, &paths.calls, &paths.olderCalls,
                                 &paths.serial, &paths.olderSerial}) {
        for (const fs::path& entry : {*path, TemporaryOf(*path)}) {
            const std::optional<os::PathStatus> named = os::StatusOfPath(entry);
            // Passes over missing entries, regular files under their own names, and eeprom.bin
            // whatever it is, which EraseEeprom deals with. A regular settings.file stays, for
            // example, while a link at that name or a leftover temporary file goes on to be
            // removed.
            if (!named || (named->regular && entry == *path) || entry == paths.eeprom) continue;
            std::error_code error;
            // fs::remove takes a link itself away, and a directory only
            // when it is empty.
            if (!fs::remove(entry, error) && error) {
                failure = "cannot remove " + entry.string() + " (" + os::KindName(named->kind) +
                          "): " + error.message() + "; take it away by hand";
                // Entries already taken away stay removed, although the list of them is not
                // returned.
                return std::nullopt;
            }
            // Also reached when the entry vanished by itself in between, since fs::remove then
            // returns false without an error.
            cleared.push_back(entry.string() + " (" + os::KindName(named->kind) + ")");
        }
    }
    return cleared;
}

}  // namespace kestrane::usb::emulator
