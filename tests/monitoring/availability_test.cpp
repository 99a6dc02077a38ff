// A publishing process that dies (kill -9) leaves the site's retained
// availability "offline" within one and a half keepalives (5 s here), the
// broker's last will; one that freezes (its network gone without a word,
// here SIGSTOP) as soon as the broker gives up on its keepalive, which
// Debian's mosquitto 2.0 does after two and a half keepalives, not the one
// and a half MQTT asks for. And the publisher after a killed one sends the
// rest of the station log in order.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "monitoring/acknowledged_file.h"
#include "monitoring/messages.h"
#include "station_log/writer/station_log.h"
#include "tests/monitoring/broker_support.h"

namespace kestrane::monitoring::testing {
namespace {

constexpr auto kKeepalive = std::chrono::seconds(5);
// The broker looks at its clients' keepalives about once a second.
constexpr auto kBrokerTick = std::chrono::milliseconds(1500);

struct Ending {
    int signal;
    int halfKeepalives;  // the bound
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << (ending.signal == SIGKILL ? "kill -9" : "SIGSTOP"); }

// A publishing child process on the test's broker and station log folder.
class ChildTest : public BrokerTest {
protected:
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        BrokerTest::TearDown();
    }
    void StartChild() {
        const auto file = Write("monitoring.conf", "broker mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()) +
                                                       "\nsite " + kSite + "\nusername " + kPanelUser +
                                                       "\npassword-file " + (folder_ / "password").string() +
                                                       "\nca-file " + broker_->CaFile().string() + "\nkeepalive 5\n");
        Write("password", std::string(kPanelPassword) + "\n");
        child_ = fork();
        if (child_ == 0) {
            execl(KESTRANE_PUBLISHER_CHILD, KESTRANE_PUBLISHER_CHILD, file.c_str(), logFolder_.c_str(), nullptr);
            _exit(127);
        }
    }
    bool LastAvailabilityIs(std::string_view value, std::chrono::milliseconds longest) {
        const std::string topic = availability_;
        return watcher_->WaitFor(
            [&](const std::vector<Message>& messages) {
                for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
                    if (m->topic == topic) return m->payload == value;
                }
                return false;
            },
            longest);
    }
    void KillChild() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    pid_t child_ = -1;
};

class AvailabilityTest : public ChildTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(AvailabilityTest, GoesOfflineWithinTheKeepalivesTheBrokerWaits) {
    StartChild();
    ASSERT_TRUE(LastAvailabilityIs(kOnline, std::chrono::seconds(10)));
    ASSERT_TRUE(watcher_->WaitFor([&](const std::vector<Message>& m) {
        return std::any_of(m.begin(), m.end(), [&](const Message& one) { return one.topic == state_; });
    }));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child_, GetParam().signal), 0);
    const auto bound =
        std::chrono::duration_cast<std::chrono::milliseconds>(kKeepalive * GetParam().halfKeepalives / 2 + kBrokerTick);
    ASSERT_TRUE(LastAvailabilityIs(kOffline, bound)) << "no \"offline\" within " << bound.count() << " ms";
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    std::printf("availability offline %lld ms after the signal\n", static_cast<long long>(took.count()));
    // Retained: a monitoring server that connects now is told too.
    Watcher late(broker_->PlainPort(), "late-watcher");
    ASSERT_TRUE(late.WaitFor([&](const std::vector<Message>& m) {
        return std::any_of(m.begin(), m.end(), [&](const Message& one) { return one.topic == availability_; });
    }));
    EXPECT_EQ(late.Last(availability_), kOffline);
}

INSTANTIATE_TEST_SUITE_P(Endings, AvailabilityTest, ::testing::Values(Ending{SIGKILL, 3}, Ending{SIGSTOP, 5}),
                         [](const auto& info) { return info.param.signal == SIGKILL ? "Killed" : "Frozen"; });

// After a publisher is killed, the next one sends what the broker had not
// acknowledged: at most a repeat, told by its sequence, then the rest in order.
TEST_F(ChildTest, AfterAKilledPublisherTheNextSendsTheRestInOrder) {
    station_log::writer::StationLogOptions options;
    options.folder = logFolder_;
    options.who = {"mast-hut", "operator one"};
    auto log = std::make_unique<station_log::writer::StationLog>(std::move(options));
    for (int i = 1; i <= 5; ++i) log->Append("operator note", "before " + std::to_string(i), {});
    StartChild();
    ASSERT_TRUE(WaitForEvents(5));
    KillChild();
    const std::uint64_t acknowledged = ReadAcknowledged(logFolder_).sequence.value_or(0);
    for (int i = 6; i <= 8; ++i) log->Append("operator note", "while no one publishes " + std::to_string(i), {});
    StartChild();
    ASSERT_TRUE(WaitForEvents(8));
    const std::vector<std::uint64_t> sequences = EventSequences();
    ASSERT_GE(sequences.size(), 8u);
    std::vector<std::uint64_t> expected = {1, 2, 3, 4, 5};
    for (std::uint64_t next = acknowledged + 1; next <= 8; ++next) expected.push_back(next);
    EXPECT_EQ(sequences, expected) << "acknowledged before the kill: " << acknowledged;
}

}  // namespace
}  // namespace kestrane::monitoring::testing
