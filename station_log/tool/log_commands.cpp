#include "station_log/tool/log_commands.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/build_identity.h"
#include "common/command_line.h"
#include "common/escaped_text.h"
#include "common/path_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/time_scan.h"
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

// The first month whose file can hold an entry from `since` on. A file's
// month is the UTC month of its entries, or later for an entry written
// after the clock was set back: no earlier file holds a later entry. The
// month is that of the UTC moment, so a local day that starts in the UTC
// month before (1 December in Berlin starts on 30 November, 23:00 UTC)
// opens that month's file too.
int FirstMonthFor(Milliseconds since) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(since)};
    return record::MonthIndex(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())));
}

bool InRange(const Command& command, std::string_view utcTime) {
    if (!command.since && !command.until) return true;
    // An entry whose time cannot be read is shown rather than hidden.
    const auto time = ParseUtcTime(utcTime);
    if (!time) return true;
    return (!command.since || *time >= command.since->first) && (!command.until || *time <= command.until->last);
}

bool Selected(const Command& command, const record::Entry& entry) { return InRange(command, entry.utcTime); }

// InRange for every record before the range: a time in the writer's form is
// compared as text with the range's ends in that form.
class RangeTest {
public:
    explicit RangeTest(const Command& command) : command_(command) {
        const auto since = command.since ? WrittenUtcText(command.since->first) : std::string();
        const auto until = command.until ? WrittenUtcText(command.until->last) : std::string();
        if (since && until) ends_.emplace(*since, *until);
    }

    bool operator()(std::string_view utcTime) const {
        if (!ends_ || !IsWrittenUtcTime(utcTime)) return InRange(command_, utcTime);
        return (!command_.since || utcTime >= ends_->first) && (!command_.until || utcTime <= ends_->second);
    }

private:
    const Command& command_;
    std::optional<std::pair<std::string, std::string>> ends_;  // nullopt: an end the form cannot hold
};

// The entries the command selects, handed on record by record as the log
// is verified: only the shape of their table and their count are kept.
class Selection : public record::MonthVisitor {
public:
    explicit Selection(const Command& command) : command_(command) {}
    bool OnEntry(record::Entry& entry, const record::RecordPlace&) override {
        if (Selected(command_, entry)) {
            shape.Add(entry);
            ++count;
        }
        return true;
    }
    void Clear() {
        shape = TableShape();
        count = 0;
    }
    TableShape shape;
    std::uint64_t count = 0;

private:
    const Command& command_;
};

// The selected entries printed as they are read again, the first `count`
// of them: what a writer appends after the check is not shown unchecked.
class SelectionPrinter : public record::MonthVisitor {
public:
    SelectionPrinter(const Command& command, const TablePrinter& printer, std::uint64_t count, std::ostream& out)
        : command_(command), printer_(printer), left_(count), out_(out) {}
    bool OnEntry(record::Entry& entry, const record::RecordPlace&) override {
        if (left_ > 0 && Selected(command_, entry)) {
            out_ << printer_.Rows(entry);
            --left_;
        }
        return left_ > 0;
    }

private:
    const Command& command_;
    const TablePrinter& printer_;
    std::uint64_t left_;
    std::ostream& out_;
};

// The log verified as `verify` reads it. A log read while a writer appends
// can end inside the entry being written. Once the folder's lock has been
// free, that append is done, so such an end is read again before it is
// called torn. The lock is waited on only where its file exists: verifying
// a copy of a log never writes to it.
record::Verification VerifiedLog(const fs::path& folder, const std::function<record::Verification()>& verify) {
    const record::Verification verification = verify();
    if (verification.intact || !verification.endsInsideRecord) return verification;
    std::error_code error;
    if (!fs::is_regular_file(folder / writer::kLockFileName, error)) return verification;
    try {
        writer::LogFolder(folder).Lock();  // taken and let go at once
    } catch (const writer::FolderError&) {
        return verification;
    }
    return verify();
}

int Verify(const fs::path& folder, std::ostream& out) {
    const record::Verification verification = VerifiedLog(folder, [&folder] { return record::VerifyLog(folder); });
    // A folder that cannot be verified is an error; a fault found in the log is verify's answer.
    std::error_code error;
    if (!verification.intact && !fs::is_directory(folder, error)) {
        common::Complain(kProgram, verification.summary);
        return common::kExitFailure;
    }
    out << Escaped(verification.summary) << "\n";
    return verification.intact ? 0 : common::kExitFailure;
}

int Show(const Command& command, const fs::path& folder, std::ostream& out) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error("no station log at " + common::PathText(folder) + ": no such folder");
    }
    const std::optional<int> firstMonth =
        command.since ? std::optional(FirstMonthFor(command.since->first)) : std::nullopt;
    // The records before the first one of the range are passed over by their
    // time alone; what is shown, and the chain checked, starts there.
    const record::TimePass range(RangeTest{command});
    const bool ranged = command.since || command.until;
    // What is shown is what the files hold; a log (with a range: from the
    // first record of it in the files that can hold it) that is not intact
    // is said beside it, so that no one takes the table for a checked one.
    Selection selection(command);
    record::TimePass checked = range;
    const record::Verification verification = VerifiedLog(folder, [&] {
        selection.Clear();
        checked = range;
        record::TimePass* passing = ranged ? &checked : nullptr;
        return firstMonth ? record::VerifyLogFrom(folder, *firstMonth, &selection, passing)
                          : record::VerifyLog(folder, &selection, passing);
    });
    if (!verification.intact) common::Complain(kProgram, "the log is not intact: " + verification.summary);
    if (selection.count == 0) {
        out << "no entries\n";
        return 0;
    }
    // Read twice rather than held: the first reading sized the columns. The
    // same files read again from where the check began in them, so the same
    // entries come in the same order; the chain is not checked again.
    const TablePrinter printer(selection.shape, ShownTableWidth());
    out << printer.Header();
    SelectionPrinter printing(command, printer, selection.count, out);
    record::TimePass again = checked.Again();
    for (const fs::path& file : record::MonthFilesFrom(folder, firstMonth).files) {
        record::ReadMonthFile(file, printing, {}, ranged ? &again : nullptr);
    }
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
        common::Complain(kProgram, common::ShortenedLine(line));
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
        case Verb::kVersion: out << common::VersionLine(kProgram, KESTRANE_VERSION) << "\n"; return 0;
        case Verb::kVerify: return Verify(FolderOf(command), out);
        case Verb::kShow: return Show(command, FolderOf(command), out);
        case Verb::kNote: return Note(command.text, FolderOf(command), out);
    }
    return common::kExitFailure;
}

}  // namespace kestrane::station_log::tool
