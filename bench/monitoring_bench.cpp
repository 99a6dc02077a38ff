// What site monitoring costs the window's thread: handing the publisher a
// state change and a station-log entry while the broker cannot be reached
// (the publisher backing off), against the same click without monitoring.
// The target: at most 1 ms added to a click's repaint.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "monitoring/publisher.h"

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

}  // namespace

BENCHMARK_MAIN();
