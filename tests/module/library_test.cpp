/*
 * Plugs a fake module into a mock bus, checks that the library reads the fake's in port, and
 * prints the wire and ioctl traffic this took.
 */
#include <gtest/gtest.h>
#include "mock_bus.h"
#include "usb_module.h"
namespace kestrane::module::testing {
namespace {
TEST(Smoke, Reads) {
    MockBus bus;
    FakeModule fake;
    fake.SetInPort(0x5A);
    bus.Plug(fake, 1, 2);
    Settings settings;
    UsbModule library(settings);
    std::uint8_t byte = 0;
    EXPECT_EQ(library.GetInDataPort(&byte), 0);
    EXPECT_EQ(byte, 0x5A);
    for (auto w : fake.Wire()) printf("wire %x %d %d %d %d\n", w.request_type, w.request, w.value, w.index, w.length);
    for (auto i : fake.Ioctls()) printf("ioctl %lx\n", i);
}
}
}
