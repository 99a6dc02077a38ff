// One call of the emulated module through its exported entries, on a scratch
// state folder: the library's own cost of the panel's poll and of one serial
// byte (each appends to the call log; the serial byte also to its record).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>

#include "bench/scratch_state_folder.h"
#include "usb/protocol/avr309_entries.h"

namespace {

// The library loaded by path on a fresh state folder, both gone at exit.
class LoadedEmulator {
public:
    LoadedEmulator() {
        handle_ = dlopen(KESTRANE_EMULATOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        inPort = reinterpret_cast<Avr309ReadByteEntry>(dlsym(handle_, "DoGetInDataPort"));
        send = reinterpret_cast<Avr309SendEntry>(dlsym(handle_, "DoRS232Send"));
    }
    ~LoadedEmulator() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedEmulator(const LoadedEmulator&) = delete;
    LoadedEmulator& operator=(const LoadedEmulator&) = delete;

    Avr309ReadByteEntry inPort = nullptr;
    Avr309SendEntry send = nullptr;

private:
    kestrane::bench::ScratchStateFolder folder_{"kestrane-emulator-bench-"};
    void* handle_ = nullptr;
};

LoadedEmulator& Emulator() {
    static LoadedEmulator emulator;
    return emulator;
}

void BM_EmulatedGetInDataPort(benchmark::State& state) {
    LoadedEmulator& emulator = Emulator();
    std::uint8_t port = 0;
    if (emulator.inPort == nullptr || emulator.inPort(&port) != AVR309_DONE) {
        state.SkipWithError("the emulated module did not answer");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(emulator.inPort(&port));
        benchmark::DoNotOptimize(port);
    }
}
BENCHMARK(BM_EmulatedGetInDataPort)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_EmulatedRS232Send(benchmark::State& state) {
    LoadedEmulator& emulator = Emulator();
    if (emulator.send == nullptr || emulator.send(128) != AVR309_DONE) {
        state.SkipWithError("the emulated module did not answer");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(emulator.send(131));
}
BENCHMARK(BM_EmulatedRS232Send)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
