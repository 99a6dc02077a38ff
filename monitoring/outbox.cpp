#include "monitoring/outbox.h"

#include <algorithm>
#include <utility>

namespace kestrane::monitoring {

using station_log::record::Entry;

Outbox::Outbox(EntryReader reader, std::size_t window)
    : reader_(std::move(reader)), window_(std::max<std::size_t>(window, 1)) {}

std::uint64_t Outbox::Last() const {
    if (!pending_.empty()) return pending_.back().sequence;
    if (!inFlight_.empty()) return inFlight_.back().sequence;
    return acknowledged_;
}

void Outbox::ReadAfter(std::uint64_t after) {
    for (Entry& entry : reader_(after)) {
        if (entry.sequence > Last()) pending_.push_back(std::move(entry));
    }
}

std::optional<LogCut> Outbox::Restart(std::uint64_t acknowledged) {
    if (acknowledged > cutAcknowledged_) acknowledged_ = std::max(acknowledged_, acknowledged);
    inFlight_.clear();
    pending_.clear();
    ReadAfter(acknowledged_);
    // Nothing new: the log still holds the acknowledged entry, or ends before it.
    if (!pending_.empty() || acknowledged_ == 0 || !reader_(acknowledged_ - 1).empty()) return std::nullopt;
    const std::vector<Entry> all = reader_(0);
    const LogCut cut{acknowledged_, all.empty() ? 0 : all.back().sequence};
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
    ReadAfter(Last());
    if (entry.sequence > Last()) pending_.push_back(entry);  // not on the disk where we read
}

const Entry* Outbox::Next() const {
    if (pending_.empty() || inFlight_.size() >= window_) return nullptr;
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
