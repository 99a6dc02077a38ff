#include "monitoring/outbox.h"

#include <algorithm>
#include <utility>

namespace kestrane::monitoring {

using station_log::record::Entry;

Outbox::Outbox(EntryReader reader, std::size_t window, std::size_t batch)
    : reader_(std::move(reader)), window_(std::max<std::size_t>(window, 1)), batch_(std::max<std::size_t>(batch, 1)) {}

std::uint64_t Outbox::Last() const {
    if (!pending_.empty()) return pending_.back().sequence;
    if (!inFlight_.empty()) return inFlight_.back().sequence;
    return acknowledged_;
}

void Outbox::ReadAfter(std::uint64_t after) {
    std::vector<Entry> batch = reader_(after, batch_);
    logHoldsMore_ = batch.size() >= batch_;
    for (Entry& entry : batch) {
        if (entry.sequence > Last()) pending_.push_back(std::move(entry));
    }
}

// The log's last sequence, read through a batch at a time.
std::uint64_t Outbox::LogEnd() {
    std::uint64_t end = 0;
    for (std::vector<Entry> batch = reader_(0, batch_); !batch.empty(); batch = reader_(end, batch_)) {
        end = batch.back().sequence;
        if (batch.size() < batch_) break;
    }
    return end;
}

std::optional<LogCut> Outbox::Restart(std::uint64_t acknowledged) {
    if (acknowledged > cutAcknowledged_) acknowledged_ = std::max(acknowledged_, acknowledged);
    inFlight_.clear();
    pending_.clear();
    ReadAfter(acknowledged_);
    // Nothing new: the log still holds the acknowledged entry, or ends before it.
    if (!pending_.empty() || acknowledged_ == 0 || !reader_(acknowledged_ - 1, 1).empty()) return std::nullopt;
    const LogCut cut{acknowledged_, LogEnd()};
    cutAcknowledged_ = acknowledged_;
    acknowledged_ = cut.logEnds;
    return cut;
}

void Outbox::Offer(const Entry& entry) {
    if (entry.sequence <= Last()) return;  // already read from the log
    if (entry.sequence == Last() + 1) {
        pending_.push_back(entry);
        return;
    }
    // While a backlog is read the log holds it too: it comes in its turn,
    // and no more than a batch is read ahead.
    if (logHoldsMore_) return;
    ReadAfter(Last());
    if (entry.sequence > Last() && !logHoldsMore_) pending_.push_back(entry);  // not on the disk where we read
}

const Entry* Outbox::Next() {
    if (inFlight_.size() >= window_) return nullptr;
    if (pending_.empty() && logHoldsMore_) ReadAfter(Last());
    if (pending_.empty()) return nullptr;
    return &pending_.front();
}

void Outbox::Sent(int messageId) {
    inFlight_.push_back({messageId, pending_.front().sequence, false});
    pending_.pop_front();
}

bool Outbox::Acknowledge(int messageId) {
    const auto flying = std::find_if(inFlight_.begin(), inFlight_.end(),
                                     [messageId](const Flying& f) { return f.messageId == messageId; });
    if (flying == inFlight_.end()) return false;
    flying->acknowledged = true;
    bool moved = false;
    while (!inFlight_.empty() && inFlight_.front().acknowledged) {
        acknowledged_ = inFlight_.front().sequence;
        inFlight_.pop_front();
        moved = true;
    }
    return moved;
}

}  // namespace kestrane::monitoring
