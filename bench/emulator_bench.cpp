// One call of the emulated module through its exported entries, on a scratch
// state folder: the library's own cost of the panel's poll and of one serial
// byte (each appends to the call log; the serial byte also to its record).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using InPortEntry = std::int32_t (*)(std::uint8_t*);
using SendEntry = std::int32_t (*)(std::uint8_t);

// The library loaded by path on a fresh state folder, both gone at exit.
class LoadedEmulator {
public:
    LoadedEmulator()
        : folder_(std::filesystem::temp_directory_path() / ("kestrane-emulator-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        setenv("AVR309_EMULATOR_DIR", folder_.c_str(), 1);
        handle_ = dlopen(KESTRANE_EMULATOR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        inPort = reinterpret_cast<InPortEntry>(dlsym(handle_, "DoGetInDataPort"));
        send = reinterpret_cast<SendEntry>(dlsym(handle_, "DoRS232Send"));
    }
    ~LoadedEmulator() {
        if (handle_ != nullptr) dlclose(handle_);
        std::filesystem::remove_all(folder_);
    }
    LoadedEmulator(const LoadedEmulator&) = delete;
    LoadedEmulator& operator=(const LoadedEmulator&) = delete;

    InPortEntry inPort = nullptr;
    SendEntry send = nullptr;

private:
    std::filesystem::path folder_;
    void* handle_ = nullptr;
};

LoadedEmulator& Emulator() {
    static LoadedEmulator emulator;
    return emulator;
}

void BM_EmulatedGetInDataPort(benchmark::State& state) {
    LoadedEmulator& emulator = Emulator();
    std::uint8_t port = 0;
    if (emulator.inPort == nullptr || emulator.inPort(&port) != 0) {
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
    if (emulator.send == nullptr || emulator.send(128) != 0) {
        state.SkipWithError("the emulated module did not answer");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(emulator.send(131));
}
BENCHMARK(BM_EmulatedRS232Send)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
