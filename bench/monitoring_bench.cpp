// What site monitoring costs the window's thread: handing the publisher a
// state change and a station-log entry while the broker cannot be reached
// (the publisher backing off), against the same click without monitoring.
// The target: at most 1 ms added to a click's repaint. And what a flood of
// refused remote commands costs the publisher's thread for each: the check,
// the refusal pace and the reply (a rogue account at 1000 a second must
// leave that thread mostly idle).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "monitoring/command_check.h"
#include "monitoring/publisher.h"
#include "monitoring/remote_messages.h"
#include "station_log/recorder/remote_entries.h"

namespace {

using namespace kestrane::monitoring;
using kestrane::station_log::record::Entry;

PanelState StateAt(int channel) {
    PanelState state;
    state.onAir = true;
    state.channel = channel;
    state.status = "ON AIR";
    state.version = "3.05";
    return state;
}

Entry EntryAt(std::uint64_t sequence) {
    Entry entry{sequence,          "2026-12-18 23:28:19.123",
                "+01:00",          "CET",
                "standard",        "2026-12-18T22:28:19.123Z",
                "site-host",       "op",
                "channel changed", "channel 46",
                "147 131 83",      std::string(64, '0')};
    return entry;
}

constexpr std::uint64_t kQueueRound = 4000;

// A publisher whose broker refuses every connection: 127.0.0.1 port 9.
std::unique_ptr<Publisher> UnreachablePublisher(const std::filesystem::path& folder) {
    PublisherOptions options;
    options.configuration.broker = {false, "127.0.0.1", 9};
    options.configuration.site = "bench";
    options.logFolder = folder;
    options.entriesAfter = [](std::uint64_t, std::size_t) { return std::vector<Entry>(); };
    options.problem = [](const std::string&) {};
    return std::make_unique<Publisher>(std::move(options));
}

// The state the window makes for a click, and the entry the log made,
// handed to nothing: the panel without monitoring.
void WithoutMonitoring(benchmark::State& run) {
    std::uint64_t sequence = 0;
    for (auto _ : run) {
        PanelState state = StateAt(static_cast<int>(21 + sequence % 49));
        Entry entry = EntryAt(++sequence);
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(WithoutMonitoring);

void HandedToThePublisherWithTheBrokerDown(benchmark::State& run) {
    char folder[] = "/tmp/kestrane-monitoring-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        run.SkipWithError("no scratch folder");
        return;
    }
    {
        auto publisher = UnreachablePublisher(folder);
        std::uint64_t sequence = 0;
        for (auto _ : run) {
            PanelState state = StateAt(static_cast<int>(21 + sequence % 49));
            Entry entry = EntryAt(++sequence);
            publisher->StateChanged(state);
            publisher->EntryWritten(entry);
            // A fresh queue before the full one would drop entries (gaps
            // are read back from the log): every entry here is copied in.
            if (sequence % kQueueRound == 0) {
                run.PauseTiming();
                publisher = UnreachablePublisher(folder);
                run.ResumeTiming();
            }
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(HandedToThePublisherWithTheBrokerDown);

// The timer's tick: the recorder tells the state after every event, mostly
// the same as before, which the publisher drops at once.
void TickTellingTheSameState(benchmark::State& run) {
    char folder[] = "/tmp/kestrane-monitoring-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        run.SkipWithError("no scratch folder");
        return;
    }
    {
        auto publisher = UnreachablePublisher(folder);
        const PanelState state = StateAt(46);
        for (auto _ : run) publisher->StateChanged(state);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(TickTellingTheSameState);

// A listed operator's commands, each refused while read (a stale `sent`),
// as the publisher's thread handles them between the broker and the reply.
void RefusedCommandOnThePublishersThread(benchmark::State& run) {
    CommandCheck check({"alice", "bob"}, std::chrono::seconds(10));
    RefusalPace pace;
    const auto now = std::chrono::system_clock::now();
    ArrivedCommand arrived;
    arrived.operatorName = "alice";
    arrived.expirySeconds = 10;
    arrived.arrived = now;
    arrived.payload = CommandMessage("flood-1", kestrane::RemoteSetting::kOnAir, 1, now - std::chrono::minutes(1));
    const PanelState state = StateAt(46);
    std::size_t entries = 0;
    for (auto _ : run) {
        auto checked = check.Check(arrived, false);
        const auto& refusal = std::get<CommandRefusal>(checked);
        const kestrane::RemoteAnswer answer{kestrane::RemoteResult::kRefused, refusal.reason, std::nullopt};
        if (pace.Next(arrived.operatorName, std::chrono::steady_clock::now()).entry) {
            benchmark::DoNotOptimize(
                kestrane::station_log::recorder::RefusalDetails("alice", refusal.id, refusal.reason, 0));
            ++entries;
        }
        benchmark::DoNotOptimize(ReplyMessage(refusal.id, answer, state, now));
    }
    run.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(RefusedCommandOnThePublishersThread);

}  // namespace

BENCHMARK_MAIN();
