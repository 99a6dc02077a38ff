#include "station_log/writer/entry_appender.h"

#include <algorithm>
#include <limits>

#include "common/escaped_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/published_mark.h"
#include "station_log/writer/log_times.h"

namespace kestrane::station_log::writer {
namespace {

// Two writers take their entries' times before they meet at the lock, so
// one's entry may follow the other's by a moment earlier; only a step back
// from another writer's entry larger than this is told as the clock's.
constexpr std::chrono::milliseconds kWritersApart{1000};

std::string CutDetails(const CutRecord& cut) {
    const std::string excerpt = common::Escaped(cut.excerpt) + (cut.size > cut.excerpt.size() ? "\u2026" : "");
    return cut.file + ", line " + std::to_string(cut.line) + ": an unfinished record of " + std::to_string(cut.size) +
           " bytes at the end of the file (a writer ended while writing it) was cut off; its bytes are kept whole in " +
           ToldName(cut.copy) + "; they begin: " + excerpt;
}

std::string CutBackDetails(std::uint64_t logEnds, std::uint64_t published) {
    const std::string ends =
        logEnds == 0 ? "the log holds no entry" : "the log ends at sequence " + std::to_string(logEnds);
    return ends + ", below sequence " + std::to_string(published) + " that site monitoring published (" +
           std::string(record::kPublishedMarkName) + "): the log was cut back, or put back from a copy" +
           record::PublishedSequencesText({logEnds + 1, published});
}

std::string MonthFileAfter(int month) { return record::MonthFileName((month + 1) / 12, (month + 1) % 12 + 1); }

std::string SteppedDetails(const LogTail& tail, TimePoint previous, const PendingEntry& pending) {
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(previous - pending.time);
    return "the clock went back by " + SpanText(back) + ": the entry before, sequence " +
           std::to_string(tail.sequence) + ", is at " + tail.utcTime + "; this one at " + pending.entry.utcTime + " (" +
           pending.entry.localTime + " " + pending.entry.utcOffset + " " + pending.entry.zone + ")";
}

// Points the appender at the folder's lock while Write holds it.
struct Holding {
    Holding(FolderLock*& pointer, FolderLock* lock) : held(pointer) { held = lock; }
    ~Holding() { held = nullptr; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    FolderLock*& held;
};

}  // namespace

PendingEntry MakePending(TimePoint time, const Operator& who, std::string_view event, std::string details,
                         std::string bytes) {
    const Stamp stamp = StampOf(time);
    PendingEntry pending;
    pending.time = time;
    pending.utcYear = stamp.utcYear;
    pending.utcMonth = stamp.utcMonth;
    record::Entry& entry = pending.entry;
    entry.localTime = stamp.localTime;
    entry.utcOffset = stamp.utcOffset;
    entry.zone = stamp.zone;
    entry.daylightSaving = stamp.daylightSaving;
    entry.utcTime = stamp.utcTime;
    entry.host = common::ValidUtf8(who.host);
    entry.user = common::ValidUtf8(who.user);
    entry.event = common::ValidUtf8(event);
    entry.details = common::ValidUtf8(details);
    entry.bytes = common::ValidUtf8(bytes);
    return pending;
}

void EntryAppender::Write(std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    folder_.Prepare();
    const auto lock = folder_.Lock();
    const Holding holding{lock_, lock.get()};
    try {
        Refresh(*lock, entries, hooks);
        if (hooks.locked) hooks.locked(tail_.sequence);
        for (;;) {
            std::deque<PendingEntry>& queue = kept_.empty() ? entries : kept_;
            if (queue.empty() || !hooks.goOn()) return;
            if (NewerFileMade(queue.front())) {
                stale_ = true;
                Refresh(*lock, entries, hooks);
                continue;
            }
            WriteInOrder(queue.front(), hooks);
            queue.pop_front();
        }
    } catch (...) {
        stale_ = true;
        throw;
    }
}

// The tail as last read still holds when no one has written to the newest
// file and no one has begun a month file since (the lock file names those
// this version of the writer begins; the month after the newest is looked
// for too, as any writer names it): then the folder is not listed and
// nothing is read.
bool EntryAppender::TailHolds(const FolderLock& lock) const {
    if (stale_ || tail_.newestFile.empty() || !begun_ || lock.Length() != begun_) return false;
    if (folder_.Identify(tail_.newestFile) != tail_.newestIdentity) return false;
    return !folder_.Identify(MonthFileAfter(tail_.newestMonth));
}

// The entry begins a month file that another writer has begun meanwhile.
bool EntryAppender::NewerFileMade(const PendingEntry& pending) const {
    const int month = record::MonthIndex(pending.utcYear, pending.utcMonth);
    return month > tail_.newestMonth && folder_.Identify(record::MonthFileName(month / 12, month % 12 + 1));
}

void EntryAppender::Refresh(const FolderLock& lock, const std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    if (TailHolds(lock)) return;
    begun_ = lock.Length();
    TailReading reading = ReadTail(folder_, folder_.Names(), cut_);
    for (const std::string& problem : reading.problems) hooks.problem(problem);
    if (read_ && reading.tail.sequence == 0 && tail_.sequence > 0) {
        // The files this writer wrote to are gone: the log goes on from where
        // it was, so that the earlier files, put back, join it again.
        hooks.problem("the month files of " + ShownPath(folder_.Path()) + " are gone; the log goes on from sequence " +
                      std::to_string(tail_.sequence + 1) + ", after the entries that were in them");
        reading.tail.sequence = tail_.sequence;
        reading.tail.chain = tail_.chain;
        reading.tail.utcTime = tail_.utcTime;
    }
    tail_ = reading.tail;
    read_ = true;
    stale_ = false;
    QueueCutBack(entries, hooks);
    QueueUntold(entries, hooks);
}

// Sequences the broker was given are never given to other entries: a log
// that ends below the published mark goes on after it, and says so first.
void EntryAppender::QueueCutBack(const std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    std::erase_if(kept_, [](const PendingEntry& kept) { return kept.publishedThrough.has_value(); });
    const record::PublishedMark mark = record::ReadPublishedMark(folder_.Path());
    if (!mark.problem.empty()) hooks.problem(mark.problem + "; sequences go on from the log's last entry");
    if (!mark.sequence || *mark.sequence <= tail_.sequence) return;
    if (*mark.sequence == std::numeric_limits<std::uint64_t>::max()) {
        hooks.problem(ShownPath(folder_.Path() / record::kPublishedMarkName) +
                      ": holds the last sequence there is; sequences go on from the log's last entry");
        return;
    }
    const TimePoint now = hooks.now();
    PendingEntry pending =
        MakePending(entries.empty() ? now : std::min(now, entries.front().time), who_, record::kEventLogCutBack, "");
    pending.publishedThrough = mark.sequence;
    kept_.push_front(std::move(pending));
}

// An untold copy is told once: by the entry already waiting for it, or by
// the last entry when a writer ended before it could rename the copy.
void EntryAppender::QueueUntold(const std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    const TimePoint now = hooks.now();
    const TimePoint found = entries.empty() ? now : std::min(now, entries.front().time);
    for (const CutRecord& cut : cut_) {
        const bool waiting = std::any_of(kept_.begin(), kept_.end(),
                                         [&cut](const PendingEntry& kept) { return kept.untoldCopy == cut.copy; });
        if (waiting) continue;
        if (tail_.lastDetails.find(ToldName(cut.copy) + ";") != std::string::npos) {
            MarkTold(folder_, cut.copy);
            continue;
        }
        PendingEntry pending = MakePending(found, who_, record::kEventTornLineFound, CutDetails(cut));
        pending.untoldCopy = cut.copy;
        pending.skips = cut.sequence;
        kept_.push_back(std::move(pending));
    }
    cut_.clear();
}

void EntryAppender::WriteInOrder(const PendingEntry& pending, const AppendHooks& hooks) {
    if (pending.publishedThrough) {
        if (*pending.publishedThrough > tail_.sequence) WriteRecord(pending, hooks);
        return;
    }
    // Goes straight after the entry before the cut record, so that the
    // sequence it passes over is given to no one.
    if (pending.skips) return WriteRecord(pending, hooks);
    const auto previous = UtcTimeOf(tail_.utcTime);
    if (previous && pending.time < *previous) {
        const bool ours = tail_.sequence == lastOwnSequence_;
        if (ours || *previous - pending.time > kWritersApart) {
            WriteRecord(
                MakePending(pending.time, who_, record::kEventClockStepped, SteppedDetails(tail_, *previous, pending)),
                hooks);
        }
    }
    WriteRecord(pending, hooks);
}

void EntryAppender::WriteRecord(const PendingEntry& pending, const AppendHooks& hooks) {
    if (tail_.newestRefused) {
        throw FolderError(ShownPath(folder_.Path() / tail_.newestFile) + " is not the station log's (" +
                          *tail_.newestRefused + "); it is left as it is and no entry is written to it");
    }
    record::Entry entry = pending.entry;
    entry.sequence = tail_.sequence + 1;
    if (pending.skips == entry.sequence) {
        entry.details += record::SkippedSequenceText(entry.sequence);
        ++entry.sequence;
    }
    if (pending.publishedThrough) {
        entry.details = CutBackDetails(tail_.sequence, *pending.publishedThrough);
        entry.sequence = *pending.publishedThrough + 1;
    }
    entry.chain = record::ChainValue(tail_.chain, entry);
    const int month = std::max(record::MonthIndex(pending.utcYear, pending.utcMonth), tail_.newestMonth);
    const std::string name = record::MonthFileName(month / 12, month % 12 + 1);
    if (name != tail_.newestFile) {
        if (!folder_.Identify(name)) {
            folder_.Create(name, record::HeaderRecord());
            const bool told = lock_ && lock_->Began(name);
            if (!told) hooks.problem("the lock file could not name the new " + name);
            begun_ = lock_ ? lock_->Length() : std::nullopt;
        }
        tail_.newestFile = name;
        tail_.newestMonth = month;
        tail_.newestIdentity = folder_.Identify(name).value_or(FileIdentity{});
    }
    const std::string text = record::EntryRecord(entry);
    folder_.Append(name, text);
    tail_.newestIdentity.size += text.size();
    tail_.sequence = entry.sequence;
    tail_.chain = entry.chain;
    tail_.utcTime = entry.utcTime;
    lastOwnSequence_ = entry.sequence;
    tail_.lastDetails = entry.details;
    if (!pending.untoldCopy.empty()) {
        // The entry is written: a copy still untold is named by the next tail
        // read, which finds this entry last.
        try {
            MarkTold(folder_, pending.untoldCopy);
        } catch (const FolderError& error) {
            hooks.problem(error.what());
        }
    }
    hooks.written(entry);
}

}  // namespace kestrane::station_log::writer
