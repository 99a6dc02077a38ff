#pragma once

// The request queue's tests share this: a queue on a scripted module, called
// through the protocol as the library's entries call it, with its warnings
// recorded.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Step = ScriptedModule::Step;
using Strings = std::vector<std::string>;

// The queue behind the protocol, with the library's four entries.
class QueuedEntries {
public:
    QueuedEntries(std::shared_ptr<SynchronousModule> module, RequestQueueSettings settings)
        : queue_(std::move(module), std::move(settings)), protocol_(queue_) {}

    std::int32_t Send(std::uint8_t data) { return protocol_.DoRS232Send(data); }
    std::int32_t EepromWrite(std::uint16_t address, std::uint8_t data) {
        return protocol_.DoEEPROMWrite(address, data);
    }
    std::int32_t EepromRead(std::uint16_t address, std::uint8_t& data) {
        return protocol_.DoEEPROMRead(address, &data);
    }
    std::int32_t GetInDataPort(std::uint8_t& data) { return protocol_.DoGetInDataPort(&data); }

private:
    RequestQueue queue_;
    protocol::ModuleProtocol protocol_;
};

using Issue = std::function<std::int32_t(QueuedEntries&)>;

inline const Step kHeld{AVR309_DONE, 0ms, true};

// Names each case of a table by its name field, in test names and in output.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

inline std::int32_t SendOne(QueuedEntries& queue) { return queue.Send(170); }

inline std::int32_t WriteOne(QueuedEntries& queue) { return queue.EepromWrite(1, 49); }

inline std::int32_t ReadOne(QueuedEntries& queue) {
    std::uint8_t byte = 0;
    return queue.EepromRead(1, byte);
}

inline std::int32_t Poll(QueuedEntries& queue) {
    std::uint8_t port = 0;
    return queue.GetInDataPort(port);
}

// What the queue's warnings say it dropped unsent when the module fell silent:
// how many, and each as named.
struct NotSent {
    std::uint64_t count = 0;
    Strings named;
};

inline NotSent NotSentIn(const Strings& warnings) {
    const std::string silent = "module not answering: ";
    const std::string notSent = " not sent: ";
    NotSent found;
    for (const std::string& line : warnings) {
        if (line.rfind(silent, 0) != 0) continue;
        const std::size_t listed = line.find(notSent);
        if (listed == std::string::npos) continue;
        found.count += std::stoull(line.substr(silent.size()));
        for (std::size_t from = listed + notSent.size(); from <= line.size();) {
            const std::size_t comma = std::min(line.find(", ", from), line.size());
            found.named.push_back(line.substr(from, comma - from));
            from = comma + 2;
        }
    }
    return found;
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
        queue_ = std::make_unique<QueuedEntries>(module_, settings);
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
    std::unique_ptr<QueuedEntries> queue_;
    std::mutex warnMutex_;
    std::condition_variable warned_;
    Strings warnings_;
};

}  // namespace kestrane::usb::hardware::testing
