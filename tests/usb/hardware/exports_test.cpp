// The built libAVR309.so through its C entries, loaded as the panel loads it.

#include <dlfcn.h>

#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

using InPortEntry = std::int32_t (*)(std::uint8_t*);
using ReadEntry = std::int32_t (*)(std::uint16_t, std::uint8_t*);
using WriteEntry = std::int32_t (*)(std::uint16_t, std::uint8_t);
using SendEntry = std::int32_t (*)(std::uint8_t);

class ExportsTest : public ModuleTest {
protected:
    void SetUp() override {
        handle_ = dlopen(AVR309_MODULE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    template <typename Entry>
    Entry Find(const char* name) {
        return reinterpret_cast<Entry>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

TEST_F(ExportsTest, TheFourEntriesReachTheModuleAndRefuseNullPointers) {
    const auto inPort = Find<InPortEntry>("DoGetInDataPort");
    const auto read = Find<ReadEntry>("DoEEPROMRead");
    const auto write = Find<WriteEntry>("DoEEPROMWrite");
    const auto send = Find<SendEntry>("DoRS232Send");
    ASSERT_TRUE(inPort && read && write && send);

    EXPECT_EQ(inPort(nullptr), AVR309_BAD_ARGUMENT);
    EXPECT_EQ(read(0, nullptr), AVR309_BAD_ARGUMENT);
    std::uint8_t byte = kUntouched;
    EXPECT_EQ(inPort(&byte), AVR309_NOT_PRESENT);
    EXPECT_EQ(byte, kUntouched);

    fake_.SetInPort(0x21);
    const Plugged plugged = bus_.Plug(fake_, 1, 2);
    EXPECT_EQ(inPort(&byte), AVR309_DONE);
    EXPECT_EQ(byte, 0x21);
    EXPECT_EQ(write(0, 52), AVR309_DONE);
    EXPECT_EQ(read(0, &byte), AVR309_DONE);
    EXPECT_EQ(byte, 52);
    EXPECT_EQ(send(171), AVR309_DONE);
    EXPECT_EQ(fake_.Serial(), std::vector<std::uint8_t>{171});

    bus_.Unplug(plugged);
    byte = kUntouched;
    EXPECT_EQ(inPort(&byte), AVR309_NOT_PRESENT);
    EXPECT_EQ(byte, kUntouched);
}

}  // namespace
}  // namespace kestrane::usb::hardware::testing
