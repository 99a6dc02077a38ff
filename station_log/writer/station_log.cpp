// The writer's thread and the panel's side of it: Append stamps the entry,
// queues it and waits for it to be durable for at most the durable wait;
// the thread writes what is queued, holds it in memory while the folder
// cannot be written, and writes a "log gap" entry before it once it can. Its
// first pass appends what the user's spool kept from an earlier close; the
// close keeps there what is still unwritten.
#include "station_log/writer/station_log.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "common/escaped_text.h"
#include "station_log/writer/entry_appender.h"
#include "station_log/writer/log_folder.h"
#include "station_log/writer/log_gap.h"
#include "station_log/writer/log_spool.h"

namespace kestrane::station_log::writer {
namespace {

class SystemClock : public Clock {
public:
    TimePoint Now() override { return std::chrono::system_clock::now(); }
};

std::string BytesText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) text += (text.empty() ? "" : " ") + std::to_string(byte);
    return text;
}

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

std::string Entries(std::uint64_t count) { return common::Counted(count, "entry", "entries"); }

// What the panel's side and the writer's thread share. The thread keeps it
// alive when a destructor gave up waiting for a write that does not end.
struct Shared {
    explicit Shared(StationLogOptions given)
        : options(std::move(given)), folder(options.folder), shownFolder(ShownPath(folder.Path())) {}

    Clock& TheClock() { return options.clock != nullptr ? *options.clock : systemClock; }
    // The owner's callbacks and clock are not touched once it has gone.
    void Warn(const std::string& line) {
        const std::lock_guard hold(callbacks);
        if (!abandoned && options.warn) options.warn(line);
    }
    void Written(const record::Entry& entry) {
        const std::lock_guard hold(callbacks);
        if (!abandoned && options.written) options.written(entry);
    }
    TimePoint Now() {
        const std::lock_guard hold(callbacks);
        return abandoned ? std::chrono::system_clock::now() : TheClock().Now();
    }

    StationLogOptions options;
    LogFolder folder;
    std::string shownFolder;
    SystemClock systemClock;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PendingEntry> waiting;  // queued by Append, not yet taken by the thread
    std::size_t held = 0;              // taken by the thread and not yet written
    // Copies of the entries the thread took and has not written, for the
    // close to keep in the spool when the thread does not end in time.
    std::deque<PendingEntry> unwritten;
    bool writing = false;  // the thread may be writing the first of them now
    std::uint64_t enqueued = 0;
    std::uint64_t settled = 0;   // entries up to this one were written or failed to be
    std::uint64_t begun = 0;     // attempts to write, begun
    std::uint64_t attempts = 0;  // and ended
    LostEntries lost;
    // The sequences written for the Appends still waiting, by their ticket.
    std::map<std::uint64_t, std::optional<std::uint64_t>> awaited;
    bool retryWanted = true;  // the first pass, and an Append whose entry was lost
    bool stopping = false;
    bool finished = false;
    bool stuck = false;  // a write has taken longer than the durable wait
    bool slowSaid = false;
    bool fullSaid = false;

    std::mutex callbacks;
    std::atomic<bool> abandoned = false;
};

// The thread's own part: the entries it holds and the failure it is in.
class WriterThread {
public:
    explicit WriterThread(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared)),
          appender_(shared_->folder, shared_->options.who),
          spool_(shared_->folder.Path(), shared_->options.who.user) {}

    void Run() {
        Shared& s = *shared_;
        for (;;) {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return s.retryWanted || s.stopping || !s.waiting.empty(); });
            if (s.abandoned) return;
            const bool last = s.stopping;
            const bool wanted = std::exchange(s.retryWanted, false);
            // Those that waited through a failed write; the gap's entry counts them.
            const std::size_t waited = held_.size();
            while (!s.waiting.empty()) {
                s.unwritten.push_back(s.waiting.front());
                held_.push_back(std::move(s.waiting.front()));
                s.waiting.pop_front();
            }
            s.held = held_.size();
            ++s.begun;
            const std::uint64_t through = s.enqueued;
            const LostEntries lost = s.lost;
            lock.unlock();
            if (wanted || !held_.empty()) Attempt(waited, lost);
            lock.lock();
            s.held = held_.size();
            Forget(held_.size());
            TellSequences();
            s.writing = false;
            s.settled = through;
            ++s.attempts;
            s.stuck = false;
            if (last) s.finished = true;
            s.changed.notify_all();
            if (last || s.abandoned) return;
        }
    }

private:
    void Attempt(std::size_t waited, const LostEntries& lost) {
        Shared& s = *shared_;
        if (!gap_ && lost.count > 0) gap_ = GapEpisode{lost.first, "more entries came than wait in memory", {}};
        const bool gapQueued = gap_.has_value();
        if (gapQueued) held_.push_front(GapEntry(*gap_, s.Now(), waited, lost, s.options.who));
        const std::size_t queued = held_.size();
        gapHeld_ = gapQueued;
        heldBefore_ = queued;
        const AppendHooks hooks{[&] { return s.Now(); },
                                [&] {
                                    const std::lock_guard hold(s.mutex);
                                    TellSequences();
                                    s.held = held_.size();
                                    const bool gapWaits = gapQueued && held_.size() == queued;
                                    Forget(held_.size() - (gapWaits ? 1 : 0));
                                    if (s.abandoned) return false;
                                    s.writing = true;
                                    return true;
                                },
                                [&](const record::Entry& entry) {
                                    lastSequence_ = entry.sequence;
                                    s.Written(entry);
                                },
                                [&](const std::string& problem) {
                                    if (problemsSaid_.insert(problem).second)
                                        s.Warn("station log: " + problem + "; the log goes on");
                                },
                                {}};
        try {
            if (!spoolDrained_) DrainSpool(hooks);
            appender_.Write(held_, hooks);
            if (gapQueued) EndGap(waited, lost);
        } catch (const std::exception& error) {
            const bool gapWritten = gapQueued && held_.size() < queued;
            if (gapQueued && !gapWritten) {
                held_.pop_front();
                gapHeld_ = false;
                heldBefore_ = held_.size();  // not written: no sequence to tell
            }
            if (gapWritten) EndGap(waited, lost);
            BeginGap(error.what());
        }
    }

    // Each held entry is removed once written, its record the last one told
    // written: the sequence it got goes to its Append, if that still waits.
    // The gap's own entry, when it leads, is no Append's. Under the shared
    // mutex.
    void TellSequences() {
        Shared& s = *shared_;
        if (held_.size() >= heldBefore_) return;
        heldBefore_ = held_.size();
        if (std::exchange(gapHeld_, false)) return;
        const auto awaited = s.awaited.find(nextTicket_++);
        if (awaited != s.awaited.end()) awaited->second = lastSequence_;
    }

    // The copies of entries written since; `left` of them are still to write.
    // Under the shared mutex.
    void Forget(std::size_t left) {
        std::deque<PendingEntry>& copies = shared_->unwritten;
        while (copies.size() > left) copies.pop_front();
    }

    // What the spool kept from an earlier close, under the folder's lock
    // before any entry of this run, so that the log stays in time order.
    void DrainSpool(const AppendHooks& hooks) {
        Shared& s = *shared_;
        SpoolDrain drain(spool_, s.folder.Path(), s.options.who);
        std::deque<PendingEntry> queue;
        std::string unreadable;
        AppendHooks draining = hooks;
        draining.locked = [&](std::uint64_t last) {
            try {
                queue = drain.Take(last);
            } catch (const FolderError& error) {
                unreadable = error.what();
            }
        };
        appender_.Write(queue, draining);
        if (!queue.empty()) return;  // the log closed meanwhile: the spool stays for the next start
        spoolDrained_ = true;
        if (!unreadable.empty()) {
            s.Warn("station log: " + unreadable + "; what the spool kept stays there");
            return;
        }
        if (drain.Taken() > 0) {
            s.Warn("station log: the " + Entries(drain.Taken()) + " kept in " + ShownPath(spool_.Path()) +
                   " when the log last closed follow a \"log gap\" entry");
        }
        try {
            drain.Finish();
        } catch (const FolderError& error) {
            s.Warn("station log: " + std::string(error.what()) + "; the next start leaves out what is in the log");
        }
    }

    void BeginGap(const std::string& reason) {
        Shared& s = *shared_;
        if (gap_) {
            gap_->lastReason = reason;
            return;
        }
        const TimePoint now = s.Now();
        gap_ = GapEpisode{held_.empty() ? now : std::min(now, held_.front().time), reason, {}};
        s.Warn("station log: cannot write to " + s.shownFolder + ": " + reason + "; " + s.options.keeper +
               " goes on and the entries wait in memory");
    }

    void EndGap(std::size_t followed, const LostEntries& lost) {
        Shared& s = *shared_;
        gap_.reset();
        {
            const std::lock_guard hold(s.mutex);
            s.lost.count -= lost.count;
            s.fullSaid = false;
        }
        s.Warn("station log: writing to " + s.shownFolder + " works again; the " + Entries(followed) +
               " that waited follow a \"log gap\" entry");
    }

    std::shared_ptr<Shared> shared_;
    EntryAppender appender_;
    LogSpool spool_;
    bool spoolDrained_ = false;
    std::deque<PendingEntry> held_;
    // For TellSequences: the held entries as last counted, whether the first
    // is the gap's, the ticket of the first Append's among them, and the
    // sequence of the record last written.
    std::size_t heldBefore_ = 0;
    bool gapHeld_ = false;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t lastSequence_ = 0;
    std::optional<GapEpisode> gap_;
    std::set<std::string> problemsSaid_;
};

// Waits until `done`, for at most the durable wait. When the wait runs out
// the panel goes on, this Append and those after it do not wait behind the
// write that takes so long, and that is said once. Unlocks.
template <typename Done>
void WaitDurable(Shared& s, std::unique_lock<std::mutex>& lock, Done done) {
    if (s.stuck || s.changed.wait_for(lock, s.options.durableWait, done)) {
        lock.unlock();
        return;
    }
    s.stuck = true;
    const bool say = !std::exchange(s.slowSaid, true);
    lock.unlock();
    if (say) {
        s.Warn("station log: writing to " + s.shownFolder + " has taken more than " + WaitText(s.options.durableWait) +
               "; " + s.options.keeper + " goes on and the entries wait in memory");
    }
}

// Keeps the entries in the spool on a thread of its own, so that a disk that
// does not answer holds the close for at most `bound`: empty when they are
// kept, otherwise why not.
std::string KeepInSpool(const LogSpool& spool, std::deque<PendingEntry> entries, bool firstMayBeWritten,
                        std::chrono::milliseconds bound) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> failure;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, spool, entries = std::move(entries), firstMayBeWritten] {
        std::string failure;
        try {
            spool.Keep(entries, firstMayBeWritten);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const std::lock_guard hold(outcome->mutex);
        outcome->failure = failure;
        outcome->changed.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    if (outcome->changed.wait_for(lock, bound, [&] { return outcome->failure.has_value(); })) return *outcome->failure;
    return "keeping them has taken more than " + WaitText(bound);
}

}  // namespace

struct StationLog::Writer {
    std::shared_ptr<Shared> shared;
    std::thread thread;
};

StationLog::StationLog(StationLogOptions options) : writer_(std::make_unique<Writer>()) {
    writer_->shared = std::make_shared<Shared>(std::move(options));
    Shared& s = *writer_->shared;
    writer_->thread = std::thread([shared = writer_->shared] { WriterThread(shared).Run(); });
    // The first pass finds the log's tail and mends a record cut short.
    std::unique_lock lock(s.mutex);
    if (s.changed.wait_for(lock, s.options.durableWait, [&] { return s.attempts > 0; })) return;
    s.stuck = s.slowSaid = true;
    lock.unlock();
    s.Warn("station log: opening " + s.shownFolder + " has taken more than " + WaitText(s.options.durableWait) + "; " +
           s.options.keeper + " goes on and the entries wait in memory");
}

StationLog::~StationLog() {
    Shared& s = *writer_->shared;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
    const bool done = s.changed.wait_for(lock, s.options.durableWait, [&] { return s.finished; });
    lock.unlock();
    if (done) writer_->thread.join();
    std::deque<PendingEntry> unwritten;
    bool firstMayBeWritten = false;
    std::uint64_t lost = 0;
    {
        const std::lock_guard holdCallbacks(s.callbacks);
        const std::lock_guard hold(s.mutex);
        if (!done) s.abandoned = true;
        unwritten = s.unwritten;
        firstMayBeWritten = !done && s.writing && !unwritten.empty();
        unwritten.insert(unwritten.end(), s.waiting.begin(), s.waiting.end());
        lost = s.lost.count;
    }
    if (!done) writer_->thread.detach();
    if (unwritten.empty() && lost == 0) return;
    const LogSpool spool(s.folder.Path(), s.options.who.user);
    const std::size_t count = unwritten.size();
    const std::string failure =
        count == 0 ? "" : KeepInSpool(spool, std::move(unwritten), firstMayBeWritten, s.options.spoolWait);
    if (!s.options.warn) return;
    std::string line = "station log: " + Entries(count) + " could not be written to " + s.shownFolder +
                       (lost > 0 ? " and " + Entries(lost) + " were lost" : "") + " as the log closed";
    if (count > 0 && failure.empty()) {
        line += "; they are kept in " + ShownPath(spool.Path()) + " and go into the log at its next start";
    } else if (count > 0) {
        line += "; they could not be kept in " + ShownPath(spool.Path()) + ": " + failure;
    }
    s.options.warn(line);
}

std::optional<std::uint64_t> StationLog::Append(std::string_view event, std::string details,
                                                std::vector<std::uint8_t> bytes) {
    Shared& s = *writer_->shared;
    PendingEntry pending = MakePending(s.TheClock().Now(), s.options.who, event, std::move(details), BytesText(bytes));
    std::unique_lock lock(s.mutex);
    if (s.waiting.size() + s.held >= s.options.heldEntries) {
        s.lost.Count(pending.time);
        const bool say = !std::exchange(s.fullSaid, true);
        // The log is tried again, as for any other Append, and waited for.
        s.retryWanted = true;
        s.changed.notify_all();
        const std::uint64_t attempt = s.begun + 1;
        WaitDurable(s, lock, [&] { return s.attempts >= attempt; });
        if (say) {
            s.Warn("station log: " + Entries(s.options.heldEntries) + " wait in memory for " + s.shownFolder +
                   "; later ones are counted as lost until the log can be written");
        }
        return std::nullopt;
    }
    s.waiting.push_back(std::move(pending));
    const std::uint64_t ticket = ++s.enqueued;
    s.awaited.emplace(ticket, std::nullopt);
    s.changed.notify_all();
    WaitDurable(s, lock, [&] { return s.settled >= ticket; });
    const std::lock_guard hold(s.mutex);
    return s.awaited.extract(ticket).mapped();
}

const std::filesystem::path& StationLog::Folder() const { return writer_->shared->folder.Path(); }

}  // namespace kestrane::station_log::writer
