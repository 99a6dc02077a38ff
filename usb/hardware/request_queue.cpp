#include "usb/hardware/request_queue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/escaped_text.h"
#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware {
namespace {

using protocol::AddressOf;
using protocol::ControlRequest;
using protocol::DataOf;
using protocol::Ending;
using protocol::Request;
using protocol::RequestIs;
using protocol::TransferOutcome;

// Sends and writes change the transmitter or the module; reads only learn.
bool IsCommand(const ControlRequest& request) {
    return RequestIs(request, Request::kSerialSend) || RequestIs(request, Request::kEepromWrite);
}

std::string Describe(const ControlRequest& request) {
    if (RequestIs(request, Request::kSerialSend)) return "serial byte " + std::to_string(DataOf(request));
    if (RequestIs(request, Request::kEepromWrite)) {
        return "EEPROM write " + std::to_string(AddressOf(request)) + "=" + std::to_string(DataOf(request));
    }
    if (RequestIs(request, Request::kEepromRead)) return "EEPROM read " + std::to_string(AddressOf(request));
    return "port read";
}

// The caller's answer: all it asked for, its first bytes from `bytes`.
TransferOutcome Answered(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> answer) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), answer.size()), answer.begin());
    return {Ending::kAnswered, answer.size()};
}

TransferOutcome Answered(std::uint8_t byte, std::span<std::uint8_t> answer) {
    return Answered(std::span<const std::uint8_t>(&byte, 1), answer);
}

// Read by the protocol as "not present"; nothing was queued.
constexpr TransferOutcome kNotPresent{Ending::kNoDevice, 0};

// "2 requests not sent: serial byte 171, EEPROM write 0=52".
std::string NotSentLine(const std::vector<ControlRequest>& requests) {
    std::string line = common::Counted(requests.size(), "request", "requests") + " not sent: ";
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i > 0) line += ", ";
        line += Describe(requests[i]);
    }
    return line;
}

}  // namespace

struct RequestQueue::State {
    // How a request carried out on the module ended.
    struct Outcome {
        TransferOutcome transfer;
        std::vector<std::uint8_t> answer;
        std::int32_t result = AVR309_INTERNAL_FAILURE;  // the entry's, as the protocol reads the ending
        std::uint8_t Value() const { return answer.empty() ? 0 : answer.front(); }
    };
    struct ReadTicket {
        bool done = false;
        std::optional<std::chrono::steady_clock::time_point> started;  // its exchange began
        std::optional<Outcome> outcome;                                // empty when dropped unsent
    };
    struct Item {
        ControlRequest request;
        std::shared_ptr<ReadTicket> ticket;  // a caller waiting for a read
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

    bool Queued(Request which) const {
        return std::any_of(queue.begin(), queue.end(),
                           [which](const Item& item) { return RequestIs(item.request, which); });
    }

    // A write still to come would make a completed read or write stale.
    bool WriteQueuedTo(std::uint16_t address) const {
        return std::any_of(queue.begin(), queue.end(), [address](const Item& item) {
            return RequestIs(item.request, Request::kEepromWrite) && AddressOf(item.request) == address;
        });
    }

    // Takes out of the queue what the predicate selects; a waiting reader
    // is told its read timed out. Returns the sends and writes among them.
    template <typename Selected>
    std::vector<ControlRequest> TakeOut(Selected selected) {
        std::vector<ControlRequest> commands;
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
            if (RequestIs(item.request, Request::kEepromWrite)) mirror[AddressOf(item.request)] = DataOf(item.request);
        }
    }

    // Nothing queued is held back for the module's return: a stale command
    // replayed then would reach the transmitter out of its moment.
    void FallSilent() {
        silent = true;
        const std::vector<ControlRequest> notSent = TakeOut([](const ControlRequest&) { return true; });
        ForgetMirror();
        if (notSent.empty()) return;
        settings.warn("module not answering: " + NotSentLine(notSent));
    }

    // The very request the protocol made, on the module.
    Outcome Carry(const ControlRequest& request) {
        Outcome outcome;
        try {
            outcome.answer.resize(request.length);
            outcome.transfer = module->ControlIn(request, outcome.answer);
            outcome.result = protocol::ResultOf(request, outcome.transfer);
        } catch (...) {
            outcome.transfer = {Ending::kInternalFailure, 0};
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
        const ControlRequest& request = item.request;
        const bool done = outcome.result == AVR309_DONE;
        lastExchangeOk = done;
        if (RequestIs(request, Request::kInPort)) {
            portReadOk = done;
            if (done) {
                lastPort = outcome.Value();
                silent = false;
            }
        } else if (RequestIs(request, Request::kEepromRead)) {
            const std::uint16_t address = AddressOf(request);
            if (done && !WriteQueuedTo(address)) mirror[address] = outcome.Value();
            if (item.ticket) {
                item.ticket->done = true;
                item.ticket->outcome = outcome;
            }
        } else if (RequestIs(request, Request::kEepromWrite)) {
            // A failed write leaves the byte unknown.
            const std::uint16_t address = AddressOf(request);
            if (!WriteQueuedTo(address)) {
                mirror[address] = done ? std::optional<std::uint8_t>(DataOf(request)) : std::nullopt;
            }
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
        TakeOut([](const ControlRequest& request) { return !IsCommand(request); });
        work.notify_one();
        if (changed.wait_for(lock, settings.closeBudget, [this] { return workerDone; })) return;
        abandoned = true;
        try {
            std::string line =
                "closing: module did not return within " + std::to_string(settings.closeBudget.count()) + " ms";
            if (current && IsCommand(*current)) line += "; " + Describe(*current) + " unconfirmed";
            const std::vector<ControlRequest> notSent = TakeOut([](const ControlRequest&) { return true; });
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
    std::optional<ControlRequest> current;  // being carried out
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

TransferOutcome RequestQueue::ControlIn(const ControlRequest& request, std::span<std::uint8_t> answer) {
    if (IsCommand(request)) return Queue(request, answer);
    if (RequestIs(request, Request::kEepromRead)) return EepromRead(request, answer);
    if (RequestIs(request, Request::kInPort)) return PortRead(request, answer);
    return {Ending::kInternalFailure, 0};  // no entry of this library makes it
}

TransferOutcome RequestQueue::Queue(const ControlRequest& request, std::span<std::uint8_t> answer) {
    const std::lock_guard lock(state_->mutex);
    if (state_->Refusing()) return kNotPresent;
    if (RequestIs(request, Request::kEepromWrite)) state_->mirror.at(AddressOf(request)) = DataOf(request);
    state_->Push({request, nullptr});
    return {Ending::kAnswered, answer.size()};
}

TransferOutcome RequestQueue::EepromRead(const ControlRequest& request, std::span<std::uint8_t> answer) {
    std::unique_lock lock(state_->mutex);
    if (state_->Refusing()) return kNotPresent;
    if (const auto& known = state_->mirror.at(AddressOf(request))) return Answered(*known, answer);
    const auto ticket = std::make_shared<State::ReadTicket>();
    const auto limit = std::chrono::steady_clock::now() + state_->settings.readLimit;
    state_->Push({request, ticket});
    // The requests before it are each bounded, and a module that falls
    // silent ends the wait at once; a late answer still fills the mirror.
    state_->changed.wait_until(lock, limit, [&] { return ticket->done || ticket->started; });
    if (!ticket->done && ticket->started) {
        state_->changed.wait_until(lock, std::min(limit, *ticket->started + state_->settings.readWait),
                                   [&] { return ticket->done; });
    }
    if (!ticket->outcome) return {Ending::kTimedOut, 0};
    const State::Outcome& outcome = *ticket->outcome;
    std::copy_n(outcome.answer.begin(), std::min(outcome.answer.size(), answer.size()), answer.begin());
    return outcome.transfer;
}

TransferOutcome RequestQueue::PortRead(const ControlRequest& request, std::span<std::uint8_t> answer) {
    std::unique_lock lock(state_->mutex);
    State& state = *state_;
    if (state.closing) return kNotPresent;
    // While silent this read is the probe, and the only request sent.
    if (!state.Queued(Request::kInPort)) state.Push({request, nullptr});
    // Before any exchange has completed there is nothing to tell yet: the
    // first poll waits for its read as a read the mirror cannot answer does.
    if (!state.silent && !state.lastExchangeOk) {
        state.changed.wait_for(lock, state.settings.readWait,
                               [&] { return state.silent || state.closing || state.lastExchangeOk.has_value(); });
    }
    if (state.silent || !state.lastExchangeOk.value_or(false) || !state.portReadOk) return kNotPresent;
    return Answered(state.lastPort, answer);
}

}  // namespace kestrane::usb::hardware
