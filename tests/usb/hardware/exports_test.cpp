// The built libAVR309.so through its C entries, in a process of its own as
// the panel holds it.

#include "tests/usb/hardware/library_process.h"
#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

using ExportsTest = ModuleTest;

TEST_F(ExportsTest, TheFourEntriesReachTheModuleAndRefuseNullPointers) {
    LibraryProcess library;
    EXPECT_EQ(library.PollIntoNull().result, AVR309_BAD_ARGUMENT);
    EXPECT_EQ(library.ReadIntoNull(0).result, AVR309_BAD_ARGUMENT);
    const EntryAnswer absent = library.Poll();
    EXPECT_EQ(absent.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(absent.byte, kUntouched);

    fake_.SetInPort(0x21);
    fake_.SetEeprom(1, 53);
    const Plugged plugged = bus_.Plug(fake_, 1, 2);
    // The poll after the plug finds the module silent and probes it; one of
    // the next ones tells the probe's answer.
    const EntryAnswer found = library.PollUntil(AVR309_DONE);
    EXPECT_EQ(found.result, AVR309_DONE);
    EXPECT_EQ(found.byte, 0x21);
    EXPECT_EQ(library.Write(0, 52).result, AVR309_DONE);
    EntryAnswer read = library.Read(0);
    EXPECT_EQ(read.result, AVR309_DONE);
    EXPECT_EQ(read.byte, 52);
    read = library.Read(1);
    EXPECT_EQ(read.result, AVR309_DONE);
    EXPECT_EQ(read.byte, 53);
    EXPECT_EQ(library.Send(171).result, AVR309_DONE);
    EXPECT_TRUE(WaitUntil([&] { return fake_.Serial() == std::vector<std::uint8_t>{171}; })) << "queued, then sent";
    EXPECT_EQ(fake_.Eeprom(0), 52);

    bus_.Unplug(plugged);
    const EntryAnswer gone = library.PollUntil(AVR309_NOT_PRESENT);
    EXPECT_EQ(gone.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(gone.byte, kUntouched);
    const ProcessEnd end = library.End();
    EXPECT_EQ(end.exitCode, 0) << end.err;
}

}  // namespace
}  // namespace kestrane::usb::hardware::testing
