// The writer's thread and the panel's side of it: Append stamps the entry,
// queues it and waits for it to be durable for at most the durable wait;
// the thread writes what is queued, holds it in memory while the folder
// cannot be written, and writes a "log gap" entry before it once it can.
#include "station_log/writer/station_log.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "common/escaped_text.h"
#include "station_log/writer/entry_appender.h"
#include "station_log/writer/log_folder.h"
#include "station_log/writer/log_gap.h"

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
    std::uint64_t enqueued = 0;
    std::uint64_t settled = 0;   // entries up to this one were written or failed to be
    std::uint64_t begun = 0;     // attempts to write, begun
    std::uint64_t attempts = 0;  // and ended
    LostEntries lost;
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
        : shared_(std::move(shared)), appender_(shared_->folder, shared_->options.who) {}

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
        const AppendHooks hooks{[&] { return s.Now(); },
                                [&] {
                                    const std::lock_guard hold(s.mutex);
                                    s.held = held_.size();
                                    return !s.abandoned;
                                },
                                [&](const record::Entry& entry) { s.Written(entry); },
                                [&](const std::string& problem) {
                                    if (problemsSaid_.insert(problem).second)
                                        s.Warn("station log: " + problem + "; the log goes on");
                                }};
        try {
            appender_.Write(held_, hooks);
            if (gapQueued) EndGap(waited, lost);
        } catch (const std::exception& error) {
            const bool gapWritten = gapQueued && held_.size() < queued;
            if (gapQueued && !gapWritten) held_.pop_front();
            if (gapWritten) EndGap(waited, lost);
            BeginGap(error.what());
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
        s.Warn("station log: cannot write to " + s.shownFolder + ": " + reason +
               "; the panel goes on and the entries wait in memory");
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
    std::deque<PendingEntry> held_;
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
               "; the panel goes on and the entries wait in memory");
    }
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
    s.Warn("station log: opening " + s.shownFolder + " has taken more than " + WaitText(s.options.durableWait) +
           "; the panel goes on and the entries wait in memory");
}

StationLog::~StationLog() {
    Shared& s = *writer_->shared;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
    const bool done = s.changed.wait_for(lock, s.options.durableWait, [&] { return s.finished; });
    const std::uint64_t unwritten = s.waiting.size() + s.held;
    const std::uint64_t lost = s.lost.count;
    lock.unlock();
    if (done) {
        writer_->thread.join();
    } else {
        const std::lock_guard hold(s.callbacks);
        s.abandoned = true;
        writer_->thread.detach();
    }
    if ((unwritten > 0 || lost > 0) && s.options.warn) {
        s.options.warn("station log: " + Entries(unwritten) + " could not be written to " + s.shownFolder +
                       (lost > 0 ? " and " + Entries(lost) + " were lost" : "") + " as the panel closed");
    }
}

void StationLog::Append(std::string_view event, std::string details, std::vector<std::uint8_t> bytes) {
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
        return;
    }
    s.waiting.push_back(std::move(pending));
    const std::uint64_t ticket = ++s.enqueued;
    s.changed.notify_all();
    WaitDurable(s, lock, [&] { return s.settled >= ticket; });
}

const std::filesystem::path& StationLog::Folder() const { return writer_->shared->folder.Path(); }

}  // namespace kestrane::station_log::writer
