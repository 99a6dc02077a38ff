#pragma once

// The request queue's tests share this: a queue on a scripted module, with
// its warnings recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "tests/usb/hardware/scripted_module.h"
#include "usb/hardware/request_queue.h"

namespace kestrane::usb::hardware::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Step = ScriptedModule::Step;
using Strings = std::vector<std::string>;
using Issue = std::function<std::int32_t(RequestQueue&)>;

inline const Step kHeld{AVR309_DONE, 0ms, true};

// Names each case of a table by its name field, in test names and in output.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

inline std::int32_t SendOne(RequestQueue& queue) { return queue.Send(170); }

inline std::int32_t WriteOne(RequestQueue& queue) { return queue.EepromWrite(1, 49); }

inline std::int32_t ReadOne(RequestQueue& queue) {
    std::uint8_t byte = 0;
    return queue.EepromRead(1, byte);
}

inline std::int32_t Poll(RequestQueue& queue) {
    std::uint8_t port = 0;
    return queue.GetInDataPort(port);
}

class RequestQueueTest : public ::testing::Test {
protected:
    // Reads wait long by default, so a read the mirror cannot answer marks
    // the point where everything queued before it has been carried out.
    void Start(std::chrono::milliseconds readWait = ScriptedModule::kPatience,
               std::chrono::milliseconds readLimit = ScriptedModule::kPatience) {
        RequestQueueSettings settings;
        settings.readWait = readWait;
        settings.readLimit = readLimit;
        settings.warn = [this](const std::string& line) {
            const std::lock_guard lock(warnMutex_);
            warnings_.push_back(line);
            warned_.notify_all();
        };
        queue_ = std::make_unique<RequestQueue>(module_, settings);
    }

    // Start, with one exchange done, so the link poll has something to tell.
    void StartAnswered() {
        Start();
        ReadFromModule(500);
    }

    void TearDown() override {
        module_->ReleaseAll();
        queue_.reset();
    }

    std::uint8_t ReadFromModule(std::uint16_t address) {
        std::uint8_t byte = 0;
        EXPECT_EQ(queue_->EepromRead(address, byte), AVR309_DONE) << "EEPROM read " << address;
        return byte;
    }

    bool WaitForWarnings(std::size_t count) {
        std::unique_lock lock(warnMutex_);
        return warned_.wait_for(lock, ScriptedModule::kPatience, [&] { return warnings_.size() >= count; });
    }

    Strings Warnings() {
        const std::lock_guard lock(warnMutex_);
        return warnings_;
    }

    std::shared_ptr<ScriptedModule> module_ = std::make_shared<ScriptedModule>();
    std::unique_ptr<RequestQueue> queue_;
    std::mutex warnMutex_;
    std::condition_variable warned_;
    Strings warnings_;
};

}  // namespace kestrane::usb::hardware::testing
