// One DoGetInDataPort of the real module's library through the system's
// libusb, against the fake module on a umockdev mock bus: the cost of the
// panel's poll at each 127 ms tick, with the device held open.
// Run under umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <libusb.h>

#include "tests/usb/hardware/mock_bus.h"
#include "usb/hardware/usb_module.h"

namespace {

using namespace kestrane::module;

void BM_GetInDataPort(benchmark::State& state) {
    testing::MockBus bus;
    testing::FakeModule fake;
    fake.SetInPort(1);
    bus.Plug(fake, 1, 2);
    UsbModule module(Settings{});
    std::uint8_t port = 0;
    if (module.GetInDataPort(&port) != kDone) {
        state.SkipWithError("the fake module did not answer");
        return;
    }
    for (auto _ : state) {
        const std::int32_t result = module.GetInDataPort(&port);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(port);
    }
}
BENCHMARK(BM_GetInDataPort)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same request through libusb's synchronous call, without the library:
// the floor that umockdev's ioctl forwarding sets.
void BM_PlainLibusbControlTransfer(benchmark::State& state) {
    testing::MockBus bus;
    testing::FakeModule fake;
    bus.Plug(fake, 1, 2);
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        state.SkipWithError("libusb_init failed");
        return;
    }
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendorId, kProductId);
    if (handle == nullptr) {
        libusb_exit(context);
        state.SkipWithError("the fake module was not found");
        return;
    }
    unsigned char answer[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(libusb_control_transfer(handle, 0xC0, kRequestInPort, 0, 0, answer, 3, 50));
    }
    libusb_close(handle);
    libusb_exit(context);
}
BENCHMARK(BM_PlainLibusbControlTransfer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!testing::MockIsActive()) {
        std::fprintf(stderr, "module_bench needs the umockdev preload: run it under umockdev-wrapper\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
