// Writing entries in order under the folder's lock: each gets the sequence
// after the log's last entry and the chain value over the one before, and
// goes to the month file of its UTC time, or to the newest file when that is
// later (a clock stepped back never writes into an older file). The log's
// own entries go in where they belong: a record cut off the end of a file,
// a clock that went back, a log that ends below what monitoring published.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "station_log/record/entry.h"
#include "station_log/writer/log_folder.h"
#include "station_log/writer/log_tail.h"
#include "station_log/writer/station_log.h"

namespace kestrane::station_log::writer {

// An entry waiting to be written: every field but its sequence and chain,
// which it is given when it is written, and the moment of its event.
struct PendingEntry {
    record::Entry entry;
    TimePoint time;
    int utcYear = 0;
    int utcMonth = 0;
    // A "torn line found" entry: its record's untold copy, named as told once
    // the entry is written, and the cut record's own sequence, which this
    // entry goes past when it is the next.
    std::string untoldCopy;
    std::optional<std::uint64_t> skips;
    // A "log cut back" entry: the published mark it passes over when the log
    // ends below it (station_log/record/published_mark.h).
    std::optional<std::uint64_t> publishedThrough;
};

// Every text field as the log keeps it: bytes that are not UTF-8 written as
// \xNN (common/escaped_text.h), so that the log and every message made from
// it hold the same text.
PendingEntry MakePending(TimePoint time, const Operator& who, std::string_view event, std::string details,
                         std::string bytes = {});

struct AppendHooks {
    std::function<TimePoint()> now;
    std::function<bool()> goOn;  // false: stop before the next entry
    std::function<void(const record::Entry&)> written;
    std::function<void(const std::string&)> problem;
    // Under the folder's lock, before the first entry: the log's last sequence.
    std::function<void(std::uint64_t lastSequence)> locked;
};

class EntryAppender {
public:
    EntryAppender(const LogFolder& folder, Operator who) : folder_(folder), who_(std::move(who)) {}

    // Writes the entries from the front, each removed once it is on stable
    // storage. Throws FolderError when one cannot be written; those before
    // it stay written.
    void Write(std::deque<PendingEntry>& entries, const AppendHooks& hooks);

private:
    bool TailHolds(const FolderLock& lock) const;
    bool NewerFileMade(const PendingEntry& pending) const;
    void Refresh(const FolderLock& lock, const std::deque<PendingEntry>& entries, const AppendHooks& hooks);
    void WriteInOrder(const PendingEntry& pending, const AppendHooks& hooks);
    void WriteRecord(const PendingEntry& pending, const AppendHooks& hooks);
    void QueueUntold(const std::deque<PendingEntry>& entries, const AppendHooks& hooks);
    void QueueCutBack(const std::deque<PendingEntry>& entries, const AppendHooks& hooks);

    const LogFolder& folder_;
    Operator who_;
    LogTail tail_;
    bool read_ = false;                   // tail_ came from the folder once
    bool stale_ = true;                   // read the tail anew under the next lock
    FolderLock* lock_ = nullptr;          // while Write holds it
    std::optional<std::uint64_t> begun_;  // the lock file's length as the tail was read
    std::uint64_t lastOwnSequence_ = 0;
    std::vector<CutRecord> cut_;     // records cut off, their copies not yet told
    std::deque<PendingEntry> kept_;  // the log's own entries still to write
};

}  // namespace kestrane::station_log::writer
