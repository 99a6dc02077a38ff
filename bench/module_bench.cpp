// One DoGetInDataPort of the real module's library through the system's
// libusb, against the emulated module on a umockdev mock bus: the cost of
// the panel's poll at each 127 ms tick, with the device held open.
// Run under umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <libusb.h>

#include "tests/support/mock_bus.h"
#include "usb/hardware/usb_module.h"
#include "usb/protocol/module_protocol.h"

namespace {

using kestrane::testing::FakeModule;
using kestrane::testing::MockBus;
using kestrane::usb::hardware::Settings;
using kestrane::usb::hardware::UsbModule;
using kestrane::usb::protocol::ModuleProtocol;
namespace protocol = kestrane::usb::protocol;

void BM_GetInDataPort(benchmark::State& state) {
    MockBus bus;
    FakeModule fake;
    fake.SetInPort(1);
    bus.Plug(fake, 1, 2);
    UsbModule module(Settings{});
    ModuleProtocol entries(module);
    std::uint8_t port = 0;
    if (entries.DoGetInDataPort(&port) != AVR309_DONE) {
        state.SkipWithError("the fake module did not answer");
        return;
    }
    for (auto _ : state) {
        const std::int32_t result = entries.DoGetInDataPort(&port);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(port);
    }
}
BENCHMARK(BM_GetInDataPort)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same request through libusb's synchronous call, without the library:
// the floor that umockdev's ioctl forwarding sets.
void BM_PlainLibusbControlTransfer(benchmark::State& state) {
    MockBus bus;
    FakeModule fake;
    bus.Plug(fake, 1, 2);
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        state.SkipWithError("libusb_init failed");
        return;
    }
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, protocol::kVendorId, protocol::kProductId);
    if (handle == nullptr) {
        libusb_exit(context);
        state.SkipWithError("the fake module was not found");
        return;
    }
    const protocol::ControlRequest request = protocol::Encode({protocol::Request::kInPort, 0, 0});
    unsigned char answer[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(libusb_control_transfer(handle, request.requestType, request.request, request.value,
                                                         request.index, answer, request.length, 50));
    }
    libusb_close(handle);
    libusb_exit(context);
}
BENCHMARK(BM_PlainLibusbControlTransfer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!kestrane::testing::MockIsActive()) {
        std::fprintf(stderr, "module_bench needs the umockdev preload: run it under umockdev-wrapper\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
