#include "station_log/tool/log_commands.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/command_line.h"
#include "common/escaped_text.h"
#include "common/path_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/tool/entry_table.h"
#include "station_log/writer/log_folder.h"
#include "station_log/writer/station_log.h"

namespace kestrane::station_log::tool {
namespace {

namespace fs = std::filesystem;
using common::Escaped;

fs::path FolderOf(const Command& command) {
    return command.folder ? common::PathOfArgument(*command.folder) : writer::DefaultFolder();
}

// A log read while a writer appends can end inside the entry being written.
// Once the folder's lock has been free, that append is done, so such an end
// is read again before it is called torn. The lock is waited on only where
// its file exists: verifying a copy of a log never writes to it.
record::Verification VerifiedLog(const fs::path& folder) {
    const record::Verification verification = record::VerifyLog(folder);
    if (verification.intact || !verification.endsInsideRecord) return verification;
    std::error_code error;
    if (!fs::is_regular_file(folder / writer::kLockFileName, error)) return verification;
    try {
        writer::LogFolder(folder).Lock();  // taken and let go at once
    } catch (const writer::FolderError&) {
        return verification;
    }
    return record::VerifyLog(folder);
}

int Verify(const fs::path& folder, std::ostream& out) {
    const record::Verification verification = VerifiedLog(folder);
    out << Escaped(verification.summary) << "\n";
    return verification.intact ? 0 : common::kExitFailure;
}

bool Selected(const Command& command, const record::Entry& entry) {
    if (!command.since && !command.until) return true;
    // An entry whose time cannot be read is shown rather than hidden.
    const auto time = ParseUtcTime(entry.utcTime);
    if (!time) return true;
    return (!command.since || *time >= command.since->first) && (!command.until || *time <= command.until->last);
}

int Show(const Command& command, const fs::path& folder, std::ostream& out) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error("no station log at " + common::PathText(folder) + ": no such folder");
    }
    // What is shown is what the files hold; a log that is not intact is said
    // beside it, so that no one takes the table for a checked one.
    const record::Verification verification = VerifiedLog(folder);
    if (!verification.intact) common::Complain(kProgram, "the log is not intact: " + verification.summary);
    std::vector<record::PlacedEntry> entries = record::EntriesAfter(folder, 0);
    std::erase_if(entries, [&command](const record::PlacedEntry& placed) { return !Selected(command, placed.entry); });
    if (entries.empty()) {
        out << "no entries\n";
        return 0;
    }
    out << EntryTable(entries);
    return 0;
}

int Note(const std::string& text, const fs::path& folder, std::ostream& out) {
    std::mutex mutex;
    std::optional<std::uint64_t> sequence;
    writer::StationLogOptions options;
    options.folder = folder;
    options.who = writer::ThisOperator();
    options.keeper = "the note command";
    options.warn = [&mutex](const std::string& line) {
        const std::lock_guard lock(mutex);
        common::Complain(kProgram, line);
    };
    options.written = [&](const record::Entry& entry) {
        const std::lock_guard lock(mutex);
        if (entry.event == record::kEventOperatorNote && entry.details == common::ValidUtf8(text))
            sequence = entry.sequence;
    };
    {
        writer::StationLog log(std::move(options));
        log.Append(record::kEventOperatorNote, text, {});
    }
    const std::lock_guard lock(mutex);
    if (!sequence) throw std::runtime_error("the note was not written to " + common::PathText(folder));
    out << "note recorded as entry " << *sequence << " in " << Escaped(common::PathText(folder)) << "\n";
    return 0;
}

}  // namespace

int Execute(const Command& command, std::ostream& out) {
    switch (command.verb) {
        case Verb::kHelp: out << UsageText(command.helpFor); return 0;
        case Verb::kVersion: out << "kestrane-log " << KESTRANE_VERSION << "\n"; return 0;
        case Verb::kVerify: return Verify(FolderOf(command), out);
        case Verb::kShow: return Show(command, FolderOf(command), out);
        case Verb::kNote: return Note(command.text, FolderOf(command), out);
    }
    return common::kExitFailure;
}

}  // namespace kestrane::station_log::tool
