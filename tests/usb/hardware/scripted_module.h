#pragma once

// A synchronous module for the request queue's tests: stands for the device,
// so it reads each request that reaches it as the device would, records it in
// one ordered trace, and takes it as scripted (the entry's result that its
// ending gives, a time it lasts, or held until the test releases it).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "usb/hardware/synchronous_module.h"
#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware::testing {

class ScriptedModule final : public SynchronousModule {
public:
    struct Step {
        std::int32_t result = AVR309_DONE;
        std::chrono::milliseconds lasts{0};
        bool held = false;  // lasts until Release()
    };

    // How long the test waits for something that should happen soon.
    static constexpr std::chrono::seconds kPatience{5};

    // The next calls take these steps in turn; later ones take the usual step.
    void Script(std::vector<Step> steps);
    void SetUsual(Step step);
    void SetEeprom(std::uint16_t address, std::uint8_t value);
    void SetPort(std::uint8_t value);
    // The exchanges from now on are with a module opened anew.
    void Reopen();

    // Lets the oldest held call that is not yet released return.
    void Release();
    // Lets every held or lasting call return, now and later.
    void ReleaseAll();
    // Whether the count-th held call has begun (waits up to kPatience).
    bool WaitForHolds(std::size_t count);
    // A held call has begun and is not released.
    bool Holding() const;
    // "send 171", "write 0=52", "read 1", "port", in the order called.
    std::vector<std::string> Trace() const;

    protocol::TransferOutcome ControlIn(const protocol::ControlRequest& request,
                                        std::span<std::uint8_t> answer) override;
    std::uint64_t OpenCount() const override;

private:
    // Records the call and takes its step; returns with the lock held.
    Step Begin(std::unique_lock<std::mutex>& lock, std::string call);
    // Carries out a request of the module whose step ended it as done.
    void Act(const protocol::Exchange& exchange, std::span<std::uint8_t> answer);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> trace_;
    std::deque<Step> script_;
    Step usual_;
    std::array<std::uint8_t, protocol::kEepromSize> eeprom_{};
    std::uint8_t port_ = 0;
    std::uint64_t openCount_ = 1;
    std::size_t holdsBegun_ = 0;
    std::size_t releases_ = 0;
    bool releasedAll_ = false;
};

}  // namespace kestrane::usb::hardware::testing
