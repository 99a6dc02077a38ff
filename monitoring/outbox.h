// The order in which entries go to the broker. The station log is the
// outbox: after each (re)connect what follows the last acknowledged entry
// is read from it again, a batch at a time as the broker takes them, so a
// long backlog is never held whole; entries told live join when they are
// next in sequence, and a gap (an entry of another writer of the folder, or
// one dropped while the queue was full) is read from the log. At most
// `window` entries are unacknowledged at a time, handed out in sequence order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "station_log/record/entry.h"

namespace kestrane::monitoring {

// The log's first `limit` entries with a sequence after `after`, in order.
using EntryReader = std::function<std::vector<station_log::record::Entry>(std::uint64_t after, std::size_t limit)>;

// The most entries the outbox asks the log for at a time.
inline constexpr std::size_t kOutboxBatch = 256;

// The log ends before what the broker acknowledged (cut back, or put back
// from a copy): the sequence the broker had and the log's last one.
struct LogCut {
    std::uint64_t acknowledged = 0;
    std::uint64_t logEnds = 0;
};

class Outbox {
public:
    Outbox(EntryReader reader, std::size_t window, std::size_t batch = kOutboxBatch);

    // A new connection: nothing is in flight; what follows `acknowledged`
    // is read from the log. When the log ends before `acknowledged`, the
    // cut is given (once) and the outbox goes on from the log's end, so
    // what the log gets next is published.
    std::optional<LogCut> Restart(std::uint64_t acknowledged);
    // An entry told as it was written.
    void Offer(const station_log::record::Entry& entry);
    // Whatever the log holds beyond what is known, not waiting to be told.
    void ReadNew() { ReadAfter(Last()); }

    // The next entry to hand to the broker while the window has room; the
    // log's next batch is read when the last one has been handed out.
    const station_log::record::Entry* Next();
    // Next() was handed out under the message id.
    void Sent(int messageId);
    // The broker acknowledged a message; true when the acknowledged sequence moved.
    bool Acknowledge(int messageId);

    std::uint64_t Acknowledged() const { return acknowledged_; }
    // The log's last sequence (0: none), read a batch at a time.
    std::uint64_t LogEnd();
    // Every entry known has been handed out, and the log held no more when last read.
    bool CaughtUp() const { return pending_.empty() && !logHoldsMore_; }
    std::size_t InFlight() const { return inFlight_.size(); }

private:
    struct Flying {
        int messageId;
        std::uint64_t sequence;
        bool acknowledged;
    };
    void ReadAfter(std::uint64_t after);
    std::uint64_t Last() const;

    EntryReader reader_;
    std::size_t window_;
    std::size_t batch_;
    bool logHoldsMore_ = false;  // the last read filled its batch
    std::uint64_t acknowledged_ = 0;
    std::uint64_t cutAcknowledged_ = 0;  // a cut already given: that sequence is not news again
    std::deque<station_log::record::Entry> pending_;
    std::deque<Flying> inFlight_;
};

}  // namespace kestrane::monitoring
