// Entries that could not reach the log before the panel closed (the folder's
// lock held by another writer, the first pass over a long log not ended, a
// disk that does not answer), kept durably in a spool private to the user
// beside the month files: station-log.spool-<user>/, one file for each close
// that left entries behind. The next start of a writer of that user appends
// them, in order and chained, after a "log gap" entry that names the file,
// and only then removes it.
//
// A start that ends between that append and the removal duplicates nothing:
// before it appends, the writer records in the spool's file (a "claim") the
// log's last sequence and how many of its entries were in the log already;
// the next start finds the "log gap" entry naming the file after that
// sequence, and the entries of the file that follow it in the log are not
// appended again. An entry whose write was under way as the panel closed is
// kept marked so, and left out when the log has it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "station_log/writer/entry_appender.h"

namespace kestrane::station_log::writer {

// "station-log.spool-<user>": bytes other than letters, digits, '.', '-' and
// '_' as %XX, so that every user name is one name of a folder.
std::string SpoolFolderName(const std::string& user);

struct SpooledFile {
    std::filesystem::path path;
    std::string id;  // its name without ".csv": the close's time and a random part
    std::vector<PendingEntry> entries;
    bool firstMayBeWritten = false;
    // The latest claim: the log's last sequence then, and how many of the
    // entries were in the log already.
    std::uint64_t claimedAfter = 0;
    std::size_t claimedInLog = 0;
    bool claimed = false;
    std::uint64_t wholeSize = 0;  // the bytes up to its last whole record
};

class LogSpool {
public:
    LogSpool(std::filesystem::path logFolder, const std::string& user);

    const std::filesystem::path& Path() const { return folder_; }
    // Writes the entries into a new file of the spool, made exclusively,
    // private to the user (0600 in a 0700 folder), synced with its folder
    // before it returns. Throws FolderError.
    void Keep(const std::deque<PendingEntry>& entries, bool firstMayBeWritten) const;
    // The spool's files, oldest first; none when the spool is missing.
    // Throws FolderError when a file cannot be read.
    std::vector<SpooledFile> Files() const;
    // Records, synced, that the file's entries from `inLog` on are about to
    // be appended after the log's sequence `after`.
    void Claim(const SpooledFile& file, std::uint64_t after, std::size_t inLog) const;
    // Removes the file, the removal synced.
    void Remove(const SpooledFile& file) const;

private:
    std::filesystem::path folder_;
};

// What a start appends from the spool, under the folder's lock: for each of
// its files the entries the log does not have yet, after a "log gap" entry
// that says how many and when they were made. Claims each file first.
class SpoolDrain {
public:
    SpoolDrain(const LogSpool& spool, std::filesystem::path logFolder, Operator who)
        : spool_(spool), logFolder_(std::move(logFolder)), who_(std::move(who)) {}

    // The entries to append after the log's last sequence `last`.
    std::deque<PendingEntry> Take(std::uint64_t last);
    // Once they are appended: removes the files. Throws FolderError.
    void Finish() const;
    // How many entries Take gave from the spool, gap entries not counted.
    std::size_t Taken() const { return taken_; }

private:
    std::size_t InLogAlready(const SpooledFile& file, std::uint64_t last) const;

    const LogSpool& spool_;
    std::filesystem::path logFolder_;
    Operator who_;
    std::vector<SpooledFile> files_;
    std::size_t taken_ = 0;
};

}  // namespace kestrane::station_log::writer
