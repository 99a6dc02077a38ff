// A publishing process that dies (kill -9) leaves the site's retained
// availability "offline" within one and a half keepalives (5 s here), the
// broker's last will; one that freezes (its network gone without a word,
// here SIGSTOP) as soon as the broker gives up on its keepalive, which
// Debian's mosquitto 2.0 does after two and a half keepalives, not the one
// and a half MQTT asks for.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "monitoring/messages.h"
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

class AvailabilityTest : public BrokerTest, public ::testing::WithParamInterface<Ending> {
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
    pid_t child_ = -1;
};

TEST_P(AvailabilityTest, GoesOfflineWithinTheKeepalivesTheBrokerWaits) {
    StartChild();
    ASSERT_TRUE(LastAvailabilityIs(kOnline, std::chrono::seconds(10)));
    ASSERT_TRUE(watcher_->WaitFor([&](const std::vector<Message>& m) {
        return std::any_of(m.begin(), m.end(), [&](const Message& one) { return one.topic == state_; });
    }));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child_, GetParam().signal), 0);
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(kKeepalive * GetParam().halfKeepalives / 2 + kBrokerTick);
    ASSERT_TRUE(LastAvailabilityIs(kOffline, bound)) << "no \"offline\" within " << bound.count() << " ms";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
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

}  // namespace
}  // namespace kestrane::monitoring::testing
