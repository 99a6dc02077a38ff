// The publisher against a real broker over TLS: the state and the entries
// follow in order with their values, the outbox starts after the
// acknowledged entry, and a broker that is away for a while gets every
// entry once, in order, and the current state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "monitoring/acknowledged_file.h"
#include "monitoring/messages.h"
#include "station_log/record/published_mark.h"
#include "tests/monitoring/broker_support.h"

namespace kestrane::monitoring::testing {
namespace {

using Sequences = std::vector<std::uint64_t>;

Sequences OneTo(std::uint64_t last) {
    Sequences sequences(last);
    std::iota(sequences.begin(), sequences.end(), 1);
    return sequences;
}

PanelState OnAir(int channel) {
    PanelState state;
    state.onAir = true;
    state.channel = channel;
    state.fineTuning = 2;
    state.status = "ON AIR";
    state.emulator = true;
    state.version = "3.05";
    return state;
}

// The state message without its "updated" member.
std::string Unstamped(const std::string& message) { return message.substr(0, message.find(",\"updated\":")); }

bool Stamped(const std::string& message) {
    const auto at = message.find(",\"updated\":\"");
    constexpr std::string_view kLast = "Z\",\"remote_control\":\"off\"}";
    return at != std::string::npos && message.size() == at + 12 + 23 + kLast.size() && message.ends_with(kLast);
}

class PublisherTest : public BrokerTest {
protected:
    bool WaitForState(const PanelState& state) {
        const std::string expected = Unstamped(StateMessage(state, {}));
        const std::string topic = state_;
        return watcher_->WaitFor([&](const std::vector<Message>& messages) {
            for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
                if (m->topic == topic) return Unstamped(m->payload) == expected;
            }
            return false;
        });
    }
};

// An entry told live, not in the log the publisher reads: it can reach the
// broker only by the live route.
station_log::record::Entry ToldLive(std::uint64_t sequence) {
    station_log::record::Entry entry;
    entry.sequence = sequence;
    entry.utcTime = "2026-12-19T09:00:00.000Z";
    entry.event = "operator note";
    entry.details = "told live";
    return entry;
}

TEST_F(PublisherTest, EntriesToldLiveGoOutOnlyUnderThePublishedMark) {
    Publisher publisher(Options(TlsConfiguration()));
    ASSERT_TRUE(WaitForAvailability(kOnline));
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) publisher.EntryWritten(ToldLive(sequence));
    ASSERT_TRUE(WaitForEvents(3));
    EXPECT_GE(station_log::record::ReadPublishedMark(logFolder_).sequence.value_or(0), 3u);
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

TEST_F(PublisherTest, EntriesToldLiveWaitWhileThePublishedMarkCannotBeRaised) {
    // Where the mark's replacement is written, a folder: it cannot be replaced.
    std::filesystem::create_directories(logFolder_ / (std::string(station_log::record::kPublishedMarkName) + ".new"));
    Publisher publisher(Options(TlsConfiguration()));
    ASSERT_TRUE(WaitForAvailability(kOnline));
    publisher.EntryWritten(ToldLive(1));
    const auto said = [this] {
        for (const std::string& problem : Problems()) {
            if (problem.find("entries past the published mark wait") != std::string::npos) return true;
        }
        return false;
    };
    for (int i = 0; i < 100 && !said(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(said()) << ::testing::PrintToString(Problems());
    publisher.Stop();
    EXPECT_EQ(EventSequences(), Sequences{});
}

TEST_F(PublisherTest, StateAndEventsFollowInOrderWithTheirValues) {
    Publisher publisher(Options(TlsConfiguration()));
    ASSERT_TRUE(WaitForAvailability(kOnline));
    std::vector<station_log::record::Entry> appended;
    PanelState state;
    state.status = "OFF";
    state.channel = 45;
    publisher.StateChanged(state);
    ASSERT_TRUE(WaitForState(state));
    for (int channel = 46; channel <= 50; ++channel) {
        appended.push_back(log_.Append("channel changed", "channel " + std::to_string(channel) + " \"é\"\n"));
        publisher.EntryWritten(appended.back());
        publisher.StateChanged(OnAir(channel));
    }
    ASSERT_TRUE(WaitForEvents(5));
    ASSERT_TRUE(WaitForState(OnAir(50)));
    EXPECT_EQ(EventSequences(), OneTo(5));
    const auto events = watcher_->On(events_);
    for (std::size_t i = 0; i < appended.size(); ++i) {
        EXPECT_EQ(events[i].payload, EntryMessage(appended[i]));
        EXPECT_FALSE(events[i].retained);
    }
    EXPECT_TRUE(Stamped(watcher_->Last(state_))) << watcher_->Last(state_);
    EXPECT_EQ(Problems(), std::vector<std::string>{});

    // The panel closes: its last entry still goes out, then "offline", said
    // by the panel itself.
    publisher.EntryWritten(log_.Append("panel closed", "on air, channel 50"));
    publisher.Stop();
    EXPECT_TRUE(WaitForAvailability(kOffline));
    EXPECT_EQ(EventSequences(), OneTo(6));
    const auto messages = watcher_->Messages();
    EXPECT_EQ(messages.back().topic, availability_);
    EXPECT_EQ(ReadAcknowledged(logFolder_).sequence, 6u);

    // A monitoring server that connects later finds the retained messages.
    Watcher late(broker_->PlainPort(), "late-watcher");
    ASSERT_TRUE(late.WaitFor([&](const std::vector<Message>& m) { return m.size() >= 2; }));
    EXPECT_EQ(late.Last(availability_), kOffline);
    EXPECT_EQ(Unstamped(late.Last(state_)), Unstamped(StateMessage(OnAir(50), {})));
    EXPECT_TRUE(late.On(events_).empty());
}

TEST_F(PublisherTest, StartsAfterTheAcknowledgedEntryAndKeepsOrderThroughANarrowWindow) {
    for (int i = 1; i <= 40; ++i) log_.Append("operator note", "note " + std::to_string(i));
    ASSERT_EQ(WriteAcknowledged(logFolder_, 3), "");
    PublisherOptions options = Options(TlsConfiguration());
    options.window = 2;
    Publisher publisher(std::move(options));
    publisher.StateChanged(OnAir(33));
    for (int i = 41; i <= 60; ++i) publisher.EntryWritten(log_.Append("operator note", "note " + std::to_string(i)));
    ASSERT_TRUE(WaitForEvents(60));
    ASSERT_TRUE(WaitForState(OnAir(33)));
    Sequences expected = OneTo(60);
    expected.erase(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(EventSequences(), expected);
    // The state follows the entries the connection found waiting.
    const auto messages = watcher_->Messages();
    const auto isState = [&](const Message& m) { return m.topic == state_; };
    const auto isEntry40 = [&](const Message& m) { return m.topic == events_ && SequenceOf(m.payload) == 40; };
    EXPECT_LT(std::find_if(messages.begin(), messages.end(), isEntry40) - messages.begin(),
              std::find_if(messages.begin(), messages.end(), isState) - messages.begin());
}

// Where the outbox starts on a log of 30 entries: publish-from now without
// an acknowledgement starts after the log's last entry at the first
// connection and writes it down; an acknowledgement on file wins; first
// publishes the whole log.
struct StartCase {
    const char* name;
    PublishFrom publishFrom;
    std::optional<std::uint64_t> acknowledgedOnFile;
    std::uint64_t firstPublished;
};

class PublisherStart : public PublisherTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PublisherStart, FollowsPublishFromAndTheAcknowledgedFile) {
    const StartCase& c = GetParam();
    for (int i = 1; i <= 30; ++i) log_.Append("operator note", "before " + std::to_string(i));
    if (c.acknowledgedOnFile) {
        ASSERT_EQ(WriteAcknowledged(logFolder_, *c.acknowledgedOnFile), "");
    }
    Configuration configuration = TlsConfiguration();
    configuration.publishFrom = c.publishFrom;
    Publisher publisher(Options(configuration));
    publisher.StateChanged(OnAir(40));
    ASSERT_TRUE(WaitForState(OnAir(40)));  // the state follows what the connection found waiting
    if (c.publishFrom == PublishFrom::kNow && !c.acknowledgedOnFile) {
        EXPECT_GE(ReadAcknowledged(logFolder_).sequence.value_or(0), 30u) << "written at the first connection";
    }
    for (int i = 31; i <= 32; ++i) publisher.EntryWritten(log_.Append("operator note", "after " + std::to_string(i)));
    ASSERT_TRUE(WaitForEvents(32));
    Sequences expected = OneTo(32);
    expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(c.firstPublished - 1));
    EXPECT_EQ(EventSequences(), expected);
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Starts, PublisherStart,
                         ::testing::Values(StartCase{"FirstWithoutAcknowledgement", PublishFrom::kFirst, {}, 1},
                                           StartCase{"NowWithoutAcknowledgement", PublishFrom::kNow, {}, 31},
                                           StartCase{"NowWithAnAcknowledgementOnFile", PublishFrom::kNow, 25, 26}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublisherTest, BrokerAwayTenSecondsGetsEveryEntryOnceInOrderAndTheCurrentState) {
    Publisher publisher(Options(TlsConfiguration()));
    publisher.StateChanged(OnAir(46));
    for (int i = 0; i < 3; ++i) publisher.EntryWritten(log_.Append("operator note", "before"));
    ASSERT_TRUE(WaitForEvents(3));
    ASSERT_TRUE(WaitForState(OnAir(46)));
    // An entry in flight as the broker goes may come twice (QoS 1, told by
    // its sequence); one it acknowledged never does.
    for (int i = 0; i < 100 && ReadAcknowledged(logFolder_).sequence != 3u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(ReadAcknowledged(logFolder_).sequence, 3u);
    // And the watcher's own acknowledgements have reached the broker: a
    // delivery it had not acknowledged, the broker gives it again after its
    // restart, as QoS 1 does between the broker and any subscriber.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const auto watcherAcknowledgedAll = [&] {
        const std::string log = broker_->Log();
        return count(log, "Received PUBACK from watcher-") >= count(log, "Sending PUBLISH to watcher-");
    };
    for (int i = 0; i < 100 && !watcherAcknowledgedAll(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(watcherAcknowledgedAll()) << broker_->Log();

    broker_->Stop();
    for (int i = 0; i < 5; ++i) {
        publisher.EntryWritten(log_.Append("channel changed", "while the broker is away"));
        publisher.StateChanged(OnAir(47 + i));
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    broker_->Start();

    ASSERT_TRUE(WaitForEvents(8));
    ASSERT_TRUE(WaitForState(OnAir(51)));
    ASSERT_TRUE(WaitForAvailability(kOnline));
    EXPECT_EQ(EventSequences(), OneTo(8));
    publisher.EntryWritten(log_.Append("operator note", "after"));
    ASSERT_TRUE(WaitForEvents(9));
    EXPECT_EQ(EventSequences(), OneTo(9));
    // The outage is said once, the panel's thread never held up.
    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0], "monitoring: lost the connection to the broker mqtts://127.0.0.1:" +
                               std::to_string(broker_->TlsPort()) + "; trying again");
}

// Without a ca-file the system's authorities are used; OpenSSL's own
// SSL_CERT_FILE stands in for the system's store here.
TEST_F(PublisherTest, WithoutCaFileTheSystemsAuthoritiesAreUsed) {
    Configuration configuration = TlsConfiguration();
    configuration.caFile.reset();
    setenv("SSL_CERT_FILE", broker_->CaFile().c_str(), 1);
    Publisher publisher(Options(configuration));
    EXPECT_TRUE(WaitForAvailability(kOnline));
    publisher.Stop();
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

TEST_F(PublisherTest, StopsWhileBackingOffWithoutWaitingForTheNextTry) {
    Configuration configuration = TlsConfiguration();
    configuration.broker.port = 9;  // nothing there
    PublisherOptions options = Options(configuration);
    options.firstRetry = std::chrono::hours(1);
    Publisher publisher(std::move(options));
    for (int i = 0; i < 200 && Problems().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(Problems().size(), 1u);   // the first try failed: backing off now
    publisher.Stop();                   // an hour before the next try; the test's time limit would catch a wait
    publisher.StateChanged(OnAir(50));  // told after the stop: kept, harmlessly
    EXPECT_EQ(Problems().size(), 1u);
}

}  // namespace
}  // namespace kestrane::monitoring::testing
