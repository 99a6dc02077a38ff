/*
 * Plays the device's side of control transfers for tests. ControlIn decodes a request, Begin
 * records it and waits out its step, and Act touches the EEPROM or the port only when the step
 * ends as done. One mutex guards the shared state; waiting on the condition variable gives it up,
 * so a test thread can inspect and release a call that is still held.
 */
#include "tests/usb/hardware/scripted_module.h"

#include <optional>
#include <stdexcept>

namespace kestrane::usb::hardware::testing {
namespace {

// "send 171", "write 0=52", "read 1", "port".
std::string CallOf(const protocol::Exchange& exchange) {
    switch (exchange.request) {
        case protocol::Request::kSerialSend: return "send " + std::to_string(exchange.data);
        case protocol::Request::kEepromWrite:
            return "write " + std::to_string(exchange.address) + "=" + std::to_string(exchange.data);
        case protocol::Request::kEepromRead: return "read " + std::to_string(exchange.address);
        case protocol::Request::kInPort: return "port";
        default: break;
    }
    return "request " + std::to_string(static_cast<unsigned>(exchange.request));
}

}  // namespace

void ScriptedModule::Script(std::vector<Step> steps) {
    const std::lock_guard lock(mutex_);
    // Replaces the steps not yet taken instead of adding to them.
    script_.assign(steps.begin(), steps.end());
}

void ScriptedModule::SetUsual(Step step) {
    const std::lock_guard lock(mutex_);
    usual_ = step;
}

void ScriptedModule::SetEeprom(std::uint16_t address, std::uint8_t value) {
    const std::lock_guard lock(mutex_);
    eeprom_.at(address) = value;
}

void ScriptedModule::SetPort(std::uint8_t value) {
    const std::lock_guard lock(mutex_);
    port_ = value;
}

void ScriptedModule::Reopen() {
    const std::lock_guard lock(mutex_);
    ++openCount_;
}

void ScriptedModule::Release() {
    const std::lock_guard lock(mutex_);
    ++releases_;
    changed_.notify_all();
}

void ScriptedModule::ReleaseAll() {
    const std::lock_guard lock(mutex_);
    releasedAll_ = true;
    changed_.notify_all();
}

bool ScriptedModule::WaitForHolds(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return holdsBegun_ >= count; });
}

bool ScriptedModule::Holding() const {
    const std::lock_guard lock(mutex_);
    return holdsBegun_ > releases_ && !releasedAll_;
}

std::vector<std::string> ScriptedModule::Trace() const {
    const std::lock_guard lock(mutex_);
    return trace_;
}

ScriptedModule::Step ScriptedModule::Begin(std::unique_lock<std::mutex>& lock, std::string call) {
    // Recorded before any wait, so a held call already shows in the trace.
    trace_.push_back(std::move(call));
    Step step = usual_;
    if (!script_.empty()) {
        step = script_.front();
        script_.pop_front();
    }
    if (step.held) {
        // The ticket is the number of holds begun earlier, so calls are freed in order: with
        // tickets 0 and 1 waiting, the first Release() makes releases_ 1 and frees only ticket 0.
        // A Release() made ahead of its hold is counted and lets that hold pass at once.
        const std::size_t ticket = holdsBegun_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return releasedAll_ || releases_ > ticket; });
    } else if (step.lasts.count() > 0) {
        // Only ReleaseAll() cuts a timed step short; Release() wakes the wait but leaves its
        // condition false.
        changed_.wait_for(lock, step.lasts, [&] { return releasedAll_; });
    }
    return step;
}

void ScriptedModule::Act(const protocol::Exchange& exchange, std::span<std::uint8_t> answer) {
    switch (exchange.request) {
        case protocol::Request::kEepromWrite: eeprom_.at(exchange.address) = exchange.data; break;
        case protocol::Request::kEepromRead: answer[0] = eeprom_.at(exchange.address); break;
        case protocol::Request::kInPort: answer[0] = port_; break;
        default: break;
    }
}

protocol::TransferOutcome ScriptedModule::ControlIn(const protocol::ControlRequest& request,
                                                    std::span<std::uint8_t> answer) {
    using protocol::Ending;
    const std::optional<protocol::Exchange> exchange = protocol::Decode(request);
    // Thrown before the trace and the script are touched, so a request that does not decode uses
    // up no step.
    if (!exchange) throw std::logic_error("not a request of the module");
    std::unique_lock lock(mutex_);
    const Step step = Begin(lock, CallOf(*exchange));
    switch (step.result) {
        // Reports the whole span as answered, though Act fills at most its first byte.
        case AVR309_DONE: Act(*exchange, answer); return {Ending::kAnswered, answer.size()};
        case AVR309_REFUSED: return {Ending::kStalled, 0};
        case AVR309_NOT_PRESENT: return {Ending::kTimedOut, 0};
        case AVR309_TRANSFER_FAILED: return {Ending::kWireError, 0};
        default: return {Ending::kInternalFailure, 0};
    }
}

std::uint64_t ScriptedModule::OpenCount() const {
    const std::lock_guard lock(mutex_);
    return openCount_;
}

}  // namespace kestrane::usb::hardware::testing
