/*
 * Answers control requests from an emulated device in memory, unless a fault set beforehand takes
 * effect first. Handle records the request, tries the faults in a fixed order and only then lets
 * the device work on the store, which tests can fill and inspect. One mutex covers the store, the
 * records and the fault settings, because requests arrive on umockdev's thread while the test runs
 * on its own.
 */
#include "tests/support/fake_module.h"

#include <algorithm>
#include <thread>

namespace kestrane::testing {

// The store's overrides report success throughout; an address past the array makes at() throw
// std::out_of_range instead.
bool MemoryStore::ReadEeprom(std::uint16_t address, std::uint8_t& value) {
    value = eeprom.at(address);
    return true;
}

bool MemoryStore::WriteEeprom(std::uint16_t address, std::uint8_t value) {
    eeprom.at(address) = value;
    return true;
}

bool MemoryStore::SendSerial(std::uint8_t byte) {
    serial.push_back(byte);
    return true;
}

bool MemoryStore::SetPorts(const usb::emulator::PortRegisters& changed) {
    ports = changed;
    return true;
}

void FakeModule::SetInPort(std::uint8_t value) {
    const std::lock_guard lock(mutex_);
    store_.ports = {0xFF, value};
}

void FakeModule::SetEeprom(std::uint16_t address, std::uint8_t value) {
    const std::lock_guard lock(mutex_);
    store_.eeprom.at(address) = value;
}

std::uint8_t FakeModule::Eeprom(std::uint16_t address) const {
    const std::lock_guard lock(mutex_);
    return store_.eeprom.at(address);
}

std::vector<std::uint8_t> FakeModule::Serial() const {
    const std::lock_guard lock(mutex_);
    return store_.serial;
}

std::vector<WireRequest> FakeModule::Wire() const {
    const std::lock_guard lock(mutex_);
    return wire_;
}

std::vector<unsigned long> FakeModule::Ioctls() const {
    const std::lock_guard lock(mutex_);
    return ioctls_;
}

// Forgets only what was recorded; EEPROM, ports and faults stay as set.
void FakeModule::ClearRecords() {
    const std::lock_guard lock(mutex_);
    store_.serial.clear();
    wire_.clear();
    ioctls_.clear();
}

void FakeModule::StallNext(int count) {
    const std::lock_guard lock(mutex_);
    // Replaces the stalls still left rather than adding to them, so 0 ends the stalling.
    stalls_ = count;
}

void FakeModule::SetSilent(bool silent) {
    const std::lock_guard lock(mutex_);
    silent_ = silent;
}

void FakeModule::SetShortAnswer(int bytes) {
    const std::lock_guard lock(mutex_);
    shortAnswer_ = bytes;
}

void FakeModule::SetAnswerDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    answerDelay_ = delay;
}

void FakeModule::VanishDuringNextRequest() {
    const std::lock_guard lock(mutex_);
    vanishNext_ = true;
}

void FakeModule::RecordIoctl(unsigned long request) {
    const std::lock_guard lock(mutex_);
    ioctls_.push_back(request);
}

FakeModule::Reply FakeModule::Handle(const WireRequest& request, std::vector<std::uint8_t>& answer) {
    std::chrono::milliseconds delay{0};
    {
        const std::lock_guard lock(mutex_);
        delay = answerDelay_;
    }
    // The ioctl is held on umockdev's worker thread, as a slow module holds
    // the transfer; the records stay readable meanwhile.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    // The faults are looked at after the sleep, so one set meanwhile still hits this request.
    const std::lock_guard lock(mutex_);
    // Recorded ahead of the faults, so refused and unanswered requests show in Wire() too.
    // Vanishing goes before silence and silence before stalls, so a silent request uses up no
    // stall.
    wire_.push_back(request);
    if (vanishNext_) {
        vanishNext_ = false;
        return Reply::kVanish;
    }
    if (silent_) return Reply::kSilent;
    if (stalls_ > 0) {
        --stalls_;
        return Reply::kStall;
    }
    std::array<std::uint8_t, 8> buffer{};
    // Room for what was asked, at most 8 bytes: a request for 2 gets 2, one for 64 gets 8.
    const std::size_t room = std::min<std::size_t>(request.length, buffer.size());
    const usb::protocol::TransferOutcome outcome = device_.ControlIn(request, std::span(buffer).first(room));
    if (outcome.ending != usb::protocol::Ending::kAnswered) return Reply::kStall;
    answer.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(outcome.received));
    // Cut only after the device has acted, so its effects on the store remain. A limit of 1
    // shortens 2 bytes to 1; the initial -1 leaves answers whole.
    if (shortAnswer_ >= 0 && answer.size() > static_cast<std::size_t>(shortAnswer_)) answer.resize(shortAnswer_);
    return Reply::kAnswer;
}

}  // namespace kestrane::testing
