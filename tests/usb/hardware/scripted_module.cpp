#include "tests/usb/hardware/scripted_module.h"

namespace kestrane::usb::hardware::testing {

void ScriptedModule::Script(std::vector<Step> steps) {
    const std::lock_guard lock(mutex_);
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
    trace_.push_back(std::move(call));
    Step step = usual_;
    if (!script_.empty()) {
        step = script_.front();
        script_.pop_front();
    }
    if (step.held) {
        const std::size_t ticket = holdsBegun_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return releasedAll_ || releases_ > ticket; });
    } else if (step.lasts.count() > 0) {
        changed_.wait_for(lock, step.lasts, [&] { return releasedAll_; });
    }
    return step;
}

std::int32_t ScriptedModule::Send(std::uint8_t data) {
    std::unique_lock lock(mutex_);
    return Begin(lock, "send " + std::to_string(data)).result;
}

std::int32_t ScriptedModule::EepromWrite(std::uint16_t address, std::uint8_t data) {
    std::unique_lock lock(mutex_);
    const Step step = Begin(lock, "write " + std::to_string(address) + "=" + std::to_string(data));
    if (step.result == AVR309_DONE) eeprom_.at(address) = data;
    return step.result;
}

std::int32_t ScriptedModule::EepromRead(std::uint16_t address, std::uint8_t& data) {
    std::unique_lock lock(mutex_);
    const Step step = Begin(lock, "read " + std::to_string(address));
    if (step.result == AVR309_DONE) data = eeprom_.at(address);
    return step.result;
}

std::int32_t ScriptedModule::GetInDataPort(std::uint8_t& data) {
    std::unique_lock lock(mutex_);
    const Step step = Begin(lock, "port");
    if (step.result == AVR309_DONE) data = port_;
    return step.result;
}

std::uint64_t ScriptedModule::OpenCount() {
    const std::lock_guard lock(mutex_);
    return openCount_;
}

}  // namespace kestrane::usb::hardware::testing
