// The panel's periodic and interactive costs through the real binding into
// the emulated module: one 127 ms timer tick (a poll of the input port) and
// one channel step while on air (a channel byte and two durable EEPROM writes).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/scratch_state_folder.h"
#include "control/controller.h"
#include "usb/binding/avr309_library.h"

namespace {

// The window's part is not measured: every panel operation returns at once.
class SilentPanel final : public kestrane::PanelPort {
public:
    void SetStatusText(std::string_view) override {}
    void ShowChannel(const std::string&) override {}
    int TunerPosition() override { return kestrane::kTunerStart; }
    void BuildChannelDisplay() override {}
    void FitWindowToDisplay() override {}
    void SetTunerRange(int, int) override {}
    void SetTunerPosition(int) override {}
    void SetTunerStepSizes(int, int) override {}
};

kestrane::bench::ScratchStateFolder& State() {
    static kestrane::bench::ScratchStateFolder state("kestrane-bench-");
    return state;
}

struct StartedPanel {
    kestrane::usb::binding::Avr309Library library;
    SilentPanel panel;
    kestrane::Controller controller{library, panel};

    StartedPanel() {
        controller.StartUp();
        controller.TimerTick();
    }
};

void BM_TimerTick(benchmark::State& state) {
    State();
    StartedPanel rig;
    for (auto _ : state) rig.controller.TimerTick();
    if (rig.controller.state.linkError == 1) state.SkipWithError("the emulated module did not answer");
}
BENCHMARK(BM_TimerTick)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChannelStepOnAir(benchmark::State& state) {
    State();
    StartedPanel rig;
    rig.controller.TogglePower();
    bool up = true;
    for (auto _ : state) {
        up ? rig.controller.StepChannelUp() : rig.controller.StepChannelDown();
        up = !up;
    }
}
BENCHMARK(BM_ChannelStepOnAir)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
