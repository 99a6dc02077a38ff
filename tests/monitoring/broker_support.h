// What the publisher's tests against the real broker share: a scratch
// folder with the broker, a watcher, a station log stand-in and the
// problems the publisher said.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "monitoring/outbox.h"
#include "monitoring/publisher.h"
#include "station_log/record/entry.h"
#include "tests/monitoring/test_broker.h"

namespace kestrane::monitoring::testing {

inline constexpr const char* kSite = "test-site";

// The station log as the publisher reads it: entries appended in sequence,
// read from any thread.
class LogStandIn {
public:
    station_log::record::Entry Append(const std::string& event, const std::string& details);
    EntryReader Reader();
    std::uint64_t Last();

private:
    std::mutex mutex_;
    std::vector<station_log::record::Entry> entries_;
};

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The panel's configuration for the TLS listener, keepalive 5.
    Configuration TlsConfiguration() const;
    PublisherOptions Options(const Configuration& configuration);
    // The problems said so far.
    std::vector<std::string> Problems();
    // Writes the file (mode 0600 unless given) in the scratch folder.
    std::filesystem::path Write(const std::string& name, const std::string& text, unsigned mode = 0600);
    // Waits until the watcher has every sequence 1..last on the events topic.
    bool WaitForEvents(std::uint64_t last);
    // Waits until the last message on the availability topic is value.
    bool WaitForAvailability(std::string_view value);
    // The sequences on the events topic, as they came.
    std::vector<std::uint64_t> EventSequences();

    // Set by a fixture before SetUp.
    BrokerAccess access_ = BrokerAccess::kEveryone;
    std::filesystem::path folder_;
    std::filesystem::path logFolder_;
    std::unique_ptr<TestBroker> broker_;
    std::unique_ptr<Watcher> watcher_;
    LogStandIn log_;
    std::mutex problemsMutex_;
    std::vector<std::string> problems_;
    std::string availability_, state_, events_;
};

}  // namespace kestrane::monitoring::testing
