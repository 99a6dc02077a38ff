#include "usb/hardware/request_queue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrane::usb::hardware {
namespace {

using Kind = QueuedRequest::Kind;

// Sends and writes change the transmitter or the module; reads only learn.
bool IsCommand(const QueuedRequest& request) {
    return request.kind == Kind::kSend || request.kind == Kind::kEepromWrite;
}

std::string Describe(const QueuedRequest& request) {
    switch (request.kind) {
        case Kind::kSend:
            return "serial byte " + std::to_string(request.data);
        case Kind::kEepromWrite:
            return "EEPROM write " + std::to_string(request.address) + "=" + std::to_string(request.data);
        case Kind::kEepromRead:
            return "EEPROM read " + std::to_string(request.address);
        case Kind::kPortRead:
            break;
    }
    return "port read";
}

// "2 requests not sent: serial byte 171, EEPROM write 0=52".
std::string NotSentLine(const std::vector<QueuedRequest>& requests) {
    std::string line = std::to_string(requests.size()) + (requests.size() == 1 ? " request" : " requests") +
                       " not sent: ";
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i > 0) line += ", ";
        line += Describe(requests[i]);
    }
    return line;
}

}  // namespace

struct RequestQueue::State {
    struct ReadTicket {
        bool done = false;
        std::optional<std::chrono::steady_clock::time_point> started;  // its exchange began
        std::int32_t result = AVR309_NOT_PRESENT;
        std::uint8_t value = 0;
    };
    struct Item {
        QueuedRequest request;
        std::shared_ptr<ReadTicket> ticket;  // a caller waiting for a read
    };
    struct Outcome {
        std::int32_t result = AVR309_INTERNAL_FAILURE;
        std::uint8_t value = 0;
    };

    State(std::shared_ptr<SynchronousModule> synchronousModule, RequestQueueSettings queueSettings)
        : module(std::move(synchronousModule)), settings(std::move(queueSettings)) {
        if (!settings.warn) {
            settings.warn = [](const std::string& line) { std::fprintf(stderr, "libAVR309: %s\n", line.c_str()); };
        }
    }

    bool Refusing() const { return closing || silent; }

    void Push(Item item) {
        queue.push_back(std::move(item));
        work.notify_one();
    }

    bool Queued(Kind kind) const {
        return std::any_of(queue.begin(), queue.end(), [kind](const Item& item) { return item.request.kind == kind; });
    }

    // A write still to come would make a completed read or write stale.
    bool WriteQueuedTo(std::uint16_t address) const {
        return std::any_of(queue.begin(), queue.end(), [address](const Item& item) {
            return item.request.kind == Kind::kEepromWrite && item.request.address == address;
        });
    }

    // Takes out of the queue what the predicate selects; a waiting reader
    // is told AVR309_NOT_PRESENT. Returns the sends and writes among them.
    template <typename Selected>
    std::vector<QueuedRequest> TakeOut(Selected selected) {
        std::vector<QueuedRequest> commands;
        std::deque<Item> kept;
        for (Item& item : queue) {
            if (!selected(item.request)) {
                kept.push_back(std::move(item));
                continue;
            }
            if (item.ticket) item.ticket->done = true;
            if (IsCommand(item.request)) commands.push_back(item.request);
        }
        queue = std::move(kept);
        changed.notify_all();
        return commands;
    }

    // Bytes a queued write will set stay known whichever device it goes to.
    void ForgetMirror() {
        mirror.fill(std::nullopt);
        for (const Item& item : queue) {
            if (item.request.kind == Kind::kEepromWrite) mirror[item.request.address] = item.request.data;
        }
    }

    // Nothing queued is held back for the module's return: a stale command
    // replayed then would reach the transmitter out of its moment.
    void FallSilent() {
        silent = true;
        const std::vector<QueuedRequest> notSent = TakeOut([](const QueuedRequest&) { return true; });
        ForgetMirror();
        if (notSent.empty()) return;
        dropped.count += notSent.size();
        dropped.latest.insert(dropped.latest.end(), notSent.begin(), notSent.end());
        if (dropped.latest.size() > DroppedRequests::kKept) {
            dropped.latest.erase(dropped.latest.begin(),
                                 dropped.latest.end() - static_cast<std::ptrdiff_t>(DroppedRequests::kKept));
        }
        settings.warn("module not answering: " + NotSentLine(notSent));
    }

    Outcome Carry(const QueuedRequest& request) {
        Outcome outcome;
        try {
            switch (request.kind) {
                case Kind::kSend:
                    outcome.result = module->Send(request.data);
                    break;
                case Kind::kEepromWrite:
                    outcome.result = module->EepromWrite(request.address, request.data);
                    break;
                case Kind::kEepromRead:
                    outcome.result = module->EepromRead(request.address, outcome.value);
                    break;
                case Kind::kPortRead:
                    outcome.result = module->GetInDataPort(outcome.value);
                    break;
            }
        } catch (...) {
            outcome.result = AVR309_INTERNAL_FAILURE;
        }
        return outcome;
    }

    bool Reopened() {
        try {
            const std::uint64_t count = module->OpenCount();
            const bool reopened = count != openCount;
            openCount = count;
            return reopened;
        } catch (...) {
            return true;
        }
    }

    void Complete(const Item& item, const Outcome& outcome, bool reopened) {
        if (reopened) ForgetMirror();
        const QueuedRequest& request = item.request;
        const bool done = outcome.result == AVR309_DONE;
        lastExchangeOk = done;
        switch (request.kind) {
            case Kind::kPortRead:
                portReadOk = done;
                if (done) {
                    lastPort = outcome.value;
                    silent = false;
                }
                break;
            case Kind::kEepromRead:
                if (done && !WriteQueuedTo(request.address)) mirror[request.address] = outcome.value;
                if (item.ticket) {
                    item.ticket->done = true;
                    item.ticket->result = outcome.result;
                    item.ticket->value = outcome.value;
                }
                break;
            case Kind::kEepromWrite:
                // A failed write leaves the byte unknown.
                if (!WriteQueuedTo(request.address)) {
                    mirror[request.address] = done ? std::optional<std::uint8_t>(request.data) : std::nullopt;
                }
                break;
            case Kind::kSend:
                break;
        }
        if (outcome.result == AVR309_NOT_PRESENT) FallSilent();
        changed.notify_all();
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return !queue.empty() || closing; });
            if (abandoned || queue.empty()) break;
            Item item = std::move(queue.front());
            queue.pop_front();
            current = item.request;
            if (item.ticket) {
                item.ticket->started = std::chrono::steady_clock::now();
                changed.notify_all();
            }
            lock.unlock();
            const Outcome outcome = Carry(item.request);
            const bool reopened = Reopened();
            lock.lock();
            current.reset();
            if (abandoned) return;
            // No exception (out of memory) may end the worker.
            try {
                Complete(item, outcome, reopened);
            } catch (...) {
                changed.notify_all();
            }
        }
        workerDone = true;
        changed.notify_all();
    }

    // Within the budget the worker carries out the sends and writes still
    // queued; reads serve nobody any more.
    void Close(std::unique_lock<std::mutex>& lock) {
        closing = true;
        TakeOut([](const QueuedRequest& request) { return !IsCommand(request); });
        work.notify_one();
        if (changed.wait_for(lock, settings.closeBudget, [this] { return workerDone; })) return;
        abandoned = true;
        try {
            std::string line = "closing: module did not return within " +
                               std::to_string(settings.closeBudget.count()) + " ms";
            if (current && IsCommand(*current)) line += "; " + Describe(*current) + " unconfirmed";
            const std::vector<QueuedRequest> notSent = TakeOut([](const QueuedRequest&) { return true; });
            if (!notSent.empty()) line += "; " + NotSentLine(notSent);
            settings.warn(line);
        } catch (...) {
            queue.clear();
        }
    }

    const std::shared_ptr<SynchronousModule> module;
    RequestQueueSettings settings;

    mutable std::mutex mutex;
    std::condition_variable work;     // the worker waits for requests
    std::condition_variable changed;  // readers and the closing thread wait for outcomes
    std::deque<Item> queue;
    std::optional<QueuedRequest> current;  // being carried out
    bool silent = false;
    std::optional<bool> lastExchangeOk;  // empty until an exchange has completed
    // A port read without a valid answer stays told until one is answered,
    // however the other requests fare meanwhile.
    bool portReadOk = true;
    std::uint8_t lastPort = 0;
    std::array<std::optional<std::uint8_t>, protocol::kEepromSize> mirror{};
    bool closing = false;
    bool abandoned = false;  // closing gave up on a call that did not return
    bool workerDone = false;
    DroppedRequests dropped;
    std::uint64_t openCount = 0;  // the worker's alone
};

RequestQueue::RequestQueue(std::shared_ptr<SynchronousModule> module, RequestQueueSettings settings)
    : state_(std::make_shared<State>(std::move(module), std::move(settings))),
      worker_([state = state_] { state->Run(); }) {}

RequestQueue::~RequestQueue() {
    std::unique_lock lock(state_->mutex);
    state_->Close(lock);
    const bool abandoned = state_->abandoned;
    lock.unlock();
    if (abandoned) {
        worker_.detach();
    } else {
        worker_.join();
    }
}

std::int32_t RequestQueue::Send(std::uint8_t data) {
    const std::lock_guard lock(state_->mutex);
    if (state_->Refusing()) return AVR309_NOT_PRESENT;
    state_->Push({{Kind::kSend, 0, data}, nullptr});
    return AVR309_DONE;
}

std::int32_t RequestQueue::EepromWrite(std::uint16_t address, std::uint8_t data) {
    const std::lock_guard lock(state_->mutex);
    if (state_->Refusing()) return AVR309_NOT_PRESENT;
    state_->mirror.at(address) = data;
    state_->Push({{Kind::kEepromWrite, address, data}, nullptr});
    return AVR309_DONE;
}

std::int32_t RequestQueue::EepromRead(std::uint16_t address, std::uint8_t& data) {
    std::unique_lock lock(state_->mutex);
    if (state_->Refusing()) return AVR309_NOT_PRESENT;
    if (const auto& known = state_->mirror.at(address)) {
        data = *known;
        return AVR309_DONE;
    }
    const auto ticket = std::make_shared<State::ReadTicket>();
    const auto limit = std::chrono::steady_clock::now() + state_->settings.readLimit;
    state_->Push({{Kind::kEepromRead, address, 0}, ticket});
    // The requests before it are each bounded, and a module that falls
    // silent ends the wait at once; a late answer still fills the mirror.
    state_->changed.wait_until(lock, limit, [&] { return ticket->done || ticket->started; });
    if (!ticket->done && ticket->started) {
        state_->changed.wait_until(lock, std::min(limit, *ticket->started + state_->settings.readWait),
                                   [&] { return ticket->done; });
    }
    if (!ticket->done) return AVR309_NOT_PRESENT;
    if (ticket->result == AVR309_DONE) data = ticket->value;
    return ticket->result;
}

std::int32_t RequestQueue::GetInDataPort(std::uint8_t& data) {
    std::unique_lock lock(state_->mutex);
    State& state = *state_;
    if (state.closing) return AVR309_NOT_PRESENT;
    // While silent this read is the probe, and the only request sent.
    if (!state.Queued(Kind::kPortRead)) state.Push({{Kind::kPortRead, 0, 0}, nullptr});
    // Before any exchange has completed there is nothing to tell yet: the
    // first poll waits for its read as a read the mirror cannot answer does.
    if (!state.silent && !state.lastExchangeOk) {
        state.changed.wait_for(lock, state.settings.readWait,
                               [&] { return state.silent || state.closing || state.lastExchangeOk.has_value(); });
    }
    if (state.silent || !state.lastExchangeOk.value_or(false) || !state.portReadOk) return AVR309_NOT_PRESENT;
    data = state.lastPort;
    return AVR309_DONE;
}

DroppedRequests RequestQueue::Dropped() const {
    const std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

}  // namespace kestrane::usb::hardware
