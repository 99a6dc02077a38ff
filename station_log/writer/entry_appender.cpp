#include "station_log/writer/entry_appender.h"

#include <algorithm>

#include "common/escaped_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/log_times.h"

namespace kestrane::station_log::writer {
namespace {

// Two writers take their entries' times before they meet at the lock, so
// one's entry may follow the other's by a moment earlier; only a step back
// from another writer's entry larger than this is told as the clock's.
constexpr std::chrono::milliseconds kWritersApart{1000};

std::string CutDetails(const CutRecord& cut) {
    return cut.file + ", line " + std::to_string(cut.line) + ": an unfinished record of " +
           std::to_string(cut.bytes.size()) +
           " bytes at the end of the file (a writer ended while writing it) was cut off; its bytes: " +
           common::Escaped(cut.bytes);
}

std::string SteppedDetails(const LogTail& tail, TimePoint previous, const PendingEntry& pending) {
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(previous - pending.time);
    return "the clock went back by " + SpanText(back) + ": the entry before, sequence " +
           std::to_string(tail.sequence) + ", is at " + tail.utcTime + "; this one at " + pending.entry.utcTime + " (" +
           pending.entry.localTime + " " + pending.entry.utcOffset + " " + pending.entry.zone + ")";
}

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
    entry.host = who.host;
    entry.user = who.user;
    entry.event = std::string(event);
    entry.details = std::move(details);
    entry.bytes = std::move(bytes);
    return pending;
}

void EntryAppender::Write(std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    folder_.Prepare();
    const auto lock = folder_.Lock();
    try {
        Refresh(entries, hooks);
        if (hooks.locked) hooks.locked(tail_.sequence);
        for (auto* queue : {&kept_, &entries}) {
            while (!queue->empty()) {
                if (!hooks.goOn()) return;
                WriteInOrder(queue->front(), hooks);
                queue->pop_front();
            }
        }
    } catch (...) {
        stale_ = true;
        throw;
    }
}

void EntryAppender::Refresh(const std::deque<PendingEntry>& entries, const AppendHooks& hooks) {
    const std::vector<std::string> files = MonthFileNames(folder_);
    if (!stale_ && !files.empty() && files.back() == tail_.newestFile &&
        folder_.Identify(files.back()) == tail_.newestIdentity) {
        return;
    }
    TailReading reading = ReadTail(folder_, files, cut_);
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
    const TimePoint now = hooks.now();
    const TimePoint found = entries.empty() ? now : std::min(now, entries.front().time);
    for (const CutRecord& cut : cut_) {
        kept_.push_back(MakePending(found, who_, record::kEventTornLineFound, CutDetails(cut)));
    }
    cut_.clear();
}

void EntryAppender::WriteInOrder(const PendingEntry& pending, const AppendHooks& hooks) {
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
    record::Entry entry = pending.entry;
    entry.sequence = tail_.sequence + 1;
    entry.chain = record::ChainValue(tail_.chain, entry);
    const int month = std::max(record::MonthIndex(pending.utcYear, pending.utcMonth), tail_.newestMonth);
    const std::string name = record::MonthFileName(month / 12, month % 12 + 1);
    if (name != tail_.newestFile) {
        if (!folder_.Identify(name)) folder_.Create(name, record::HeaderRecord());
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
    hooks.written(entry);
}

}  // namespace kestrane::station_log::writer
