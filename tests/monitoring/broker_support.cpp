#include "tests/monitoring/broker_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "monitoring/messages.h"
#include "tests/support/sample_entries.h"

namespace kestrane::monitoring::testing {

using station_log::record::Entry;

Entry LogStandIn::Append(const std::string& event, const std::string& details) {
    const std::lock_guard lock(mutex_);
    // Sequences start at 1 and have no gaps, which is why Last can return the count.
    Entry entry = kestrane::testing::SampleEntry(entries_.size() + 1, event, details);
    entry.chain = std::string(64, '0');
    entries_.push_back(entry);
    return entry;
}

EntryReader LogStandIn::Reader() {
    return [this](std::uint64_t after, std::size_t limit) {
        const std::lock_guard lock(mutex_);
        std::vector<Entry> later;
        for (const Entry& entry : entries_) {
            // Entries come back as copies, oldest first: of five, after 2 with a limit of 2 gives
            // 3 and 4.
            if (entry.sequence > after && later.size() < limit) later.push_back(entry);
        }
        return later;
    };
}

std::uint64_t LogStandIn::Last() {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void BrokerTest::SetUp() {
    char folder[] = "/tmp/kestrane-monitoring.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    logFolder_ = folder_ / "station-log";
    std::filesystem::create_directories(logFolder_);
    broker_ = std::make_unique<TestBroker>(folder_ / "broker", access_, kSite);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    watcher_ = std::make_unique<Watcher>(broker_->PlainPort(), std::string("watcher-") + test->name());
    availability_ = AvailabilityTopic(kSite);
    state_ = StateTopic(kSite);
    events_ = EventsTopic(kSite);
}

void BrokerTest::TearDown() {
    watcher_.reset();
    // The broker's log is printed while the broker still exists; broker_ is null when SetUp
    // stopped early.
    if ((HasFailure() || std::getenv("KESTRANE_SHOW_BROKER_LOG")) && broker_)
        std::fprintf(stderr, "broker's log:\n%s\n", broker_->Log().c_str());
    broker_.reset();
    // Last, since the broker works in a folder below this one.
    std::filesystem::remove_all(folder_);
}

Configuration BrokerTest::TlsConfiguration() const {
    Configuration configuration;
    configuration.broker = {true, "127.0.0.1", broker_->TlsPort()};
    configuration.site = kSite;
    // No password file is set here; Options passes the password itself.
    configuration.username = kPanelUser;
    configuration.caFile = broker_->CaFile();
    configuration.keepalive = 5;
    return configuration;
}

PublisherOptions BrokerTest::Options(const Configuration& configuration) {
    PublisherOptions options;
    options.configuration = configuration;
    options.password = kPanelPassword;
    options.logFolder = logFolder_;
    options.entriesAfter = log_.Reader();
    options.problem = [this](const std::string& line) {
        const std::lock_guard lock(problemsMutex_);
        problems_.push_back(line);
    };
    return options;
}

std::vector<std::string> BrokerTest::Problems() {
    const std::lock_guard lock(problemsMutex_);
    return problems_;
}

std::filesystem::path BrokerTest::Write(const std::string& name, const std::string& text, unsigned mode) {
    const auto file = folder_ / name;
    std::ofstream(file, std::ios::binary) << text;
    // Set after writing, so the umask has no say in the final mode.
    chmod(file.c_str(), mode);
    return file;
}

bool BrokerTest::WaitForEvents(std::uint64_t last) {
    const std::string topic = events_;
    // The message numbered last is enough to end the wait; order, gaps and repeats show in
    // EventSequences.
    return watcher_->WaitFor([&topic, last](const std::vector<Message>& messages) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Message& m) { return m.topic == topic && SequenceOf(m.payload) == last; });
    });
}

bool BrokerTest::WaitForAvailability(std::string_view value) {
    const std::string topic = availability_;
    return watcher_->WaitFor([&](const std::vector<Message>& messages) {
        // From the newest back, the first message on the topic decides, so an earlier match that
        // was since replaced does not count.
        for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
            if (m->topic == topic) return m->payload == value;
        }
        return false;
    });
}

std::vector<std::uint64_t> BrokerTest::EventSequences() {
    std::vector<std::uint64_t> sequences;
    for (const Message& message : watcher_->On(events_)) sequences.push_back(SequenceOf(message.payload));
    return sequences;
}

}  // namespace kestrane::monitoring::testing
