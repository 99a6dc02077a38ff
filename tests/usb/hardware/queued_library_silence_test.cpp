// The built libAVR309.so when the module falls silent or goes while requests
// are queued, and when the library's process ends with requests queued: what
// was queued before the silence never reaches the module later, and what
// could not be sent is named on stderr.

#include <thread>

#include "tests/usb/hardware/library_process.h"
#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kCloseBudget{500};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t CountOf(const std::vector<WireRequest>& wire, std::uint8_t request) {
    return static_cast<std::size_t>(
        std::count_if(wire.begin(), wire.end(), [request](const WireRequest& r) { return r.request == request; }));
}

class SilenceTest : public ModuleTest {
protected:
    LibraryProcess library_;
};

TEST_F(SilenceTest, NothingQueuedBeforeTheSilenceReachesTheModuleAfterItReturns) {
    bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    // The first request is held 150 ms and then never answered, so the
    // others are queued behind it.
    fake_.SetAnswerDelay(150ms);
    fake_.SetSilent(true);
    fake_.ClearRecords();
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    EXPECT_EQ(library_.Write(0, 52).result, AVR309_DONE);
    ASSERT_EQ(library_.PollUntil(AVR309_NOT_PRESENT).result, AVR309_NOT_PRESENT);

    // Silent: refused at once, the mirror forgotten with the rest.
    for (const EntryAnswer& refused : {library_.Send(83), library_.Write(1, 54), library_.Read(0)}) {
        EXPECT_EQ(refused.result, AVR309_NOT_PRESENT);
        EXPECT_LT(refused.took, std::chrono::microseconds(kCallBound));
    }
    fake_.SetAnswerDelay(0ms);
    fake_.SetSilent(false);
    ASSERT_EQ(library_.PollUntil(AVR309_DONE).result, AVR309_DONE) << "the probe answered";
    std::this_thread::sleep_for(300ms);

    const std::vector<WireRequest> wire = fake_.Wire();
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.front(), (WireRequest{0xC0, 10, 147, 0, 1})) << "the send that met the silence";
    EXPECT_EQ(CountOf(wire, 10), 1u) << "no send after it";
    EXPECT_EQ(CountOf(wire, 9), 0u) << "no write";
    EXPECT_EQ(CountOf(wire, 8), 0u) << "no read";
    EXPECT_TRUE(fake_.Serial().empty());

    EXPECT_EQ(library_.Send(5).result, AVR309_DONE);
    EXPECT_TRUE(WaitUntil([&] { return fake_.Serial() == std::vector<std::uint8_t>{5}; }));
    const ProcessEnd end = library_.End();
    EXPECT_TRUE(Contains(end.err, "module not answering: 2 requests not sent: serial byte 131, EEPROM write 0=52"))
        << end.err;
}

TEST_F(SilenceTest, UnplugDuringAQueuedSendDropsTheRestAndTheModuleIsReadAnewWhenBack) {
    fake_.SetEeprom(0, '4');
    const Plugged first = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    ASSERT_EQ(library_.Read(0).byte, '4');
    fake_.SetAnswerDelay(100ms);
    fake_.VanishDuringNextRequest();
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    ASSERT_EQ(library_.PollUntil(AVR309_NOT_PRESENT).result, AVR309_NOT_PRESENT);
    fake_.SetAnswerDelay(0ms);
    bus_.Unplug(first);
    EXPECT_EQ(library_.Poll().result, AVR309_NOT_PRESENT);
    EXPECT_EQ(library_.Send(1).result, AVR309_NOT_PRESENT);

    // Changed while away (by the field tool, say): the byte is read anew.
    fake_.SetEeprom(0, '6');
    bus_.Plug(fake_, 1, 3);
    ASSERT_EQ(library_.PollUntil(AVR309_DONE).result, AVR309_DONE);
    const EntryAnswer read = library_.Read(0);
    EXPECT_EQ(read.result, AVR309_DONE);
    EXPECT_EQ(read.byte, '6');
    EXPECT_EQ(library_.Send(9).result, AVR309_DONE);
    ASSERT_TRUE(WaitUntil([&] { return !fake_.Serial().empty(); }));
    EXPECT_EQ(fake_.Serial(), std::vector<std::uint8_t>{9});
    EXPECT_EQ(CountOf(fake_.Wire(), 10), 2u) << "147, lost with the device, and 9: never 131";
    const ProcessEnd end = library_.End();
    EXPECT_TRUE(Contains(end.err, "1 request not sent: serial byte 131")) << end.err;
}

// The device drops off during a send and the system sees it gone only after
// the exchange's deadline: the transfer still calls back, and the process
// ends clean (the sanitizer build reports any transfer left to libusb).
TEST_F(SilenceTest, ModuleGoneUnderASendLeavesNothingBehindAtTheEnd) {
    const Plugged first = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    fake_.VanishDuringNextRequest();
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    ASSERT_EQ(library_.PollUntil(AVR309_NOT_PRESENT).result, AVR309_NOT_PRESENT);
    std::this_thread::sleep_for(kCallBound);
    bus_.Unplug(first);
    EXPECT_EQ(library_.Poll().result, AVR309_NOT_PRESENT);

    bus_.Plug(fake_, 1, 3);
    ASSERT_EQ(library_.PollUntil(AVR309_DONE).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(9).result, AVR309_DONE);
    ASSERT_TRUE(WaitUntil([&] { return fake_.Serial() == std::vector<std::uint8_t>{9}; }));
    library_.Unload();
    const ProcessEnd end = library_.End();

    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_FALSE(Contains(end.err, "LeakSanitizer")) << end.err;
}

TEST_F(SilenceTest, PanelClosedRightAfterPowerStillSendsEveryByte) {
    fake_.SetEeprom(0, '4');
    fake_.SetEeprom(1, '5');
    bus_.Plug(fake_, 1, 2);
    // Start-up: the channel record read, the channel and the off byte sent.
    ASSERT_EQ(library_.Read(0).byte, '4');
    ASSERT_EQ(library_.Read(1).byte, '5');
    ASSERT_EQ(library_.Send(82).result, AVR309_DONE);
    ASSERT_EQ(library_.Send(171).result, AVR309_DONE);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    ASSERT_TRUE(WaitUntil([&] { return fake_.Serial().size() == 2; }));

    // POWER on, each request taking the module 60 ms, then the window closes.
    fake_.SetAnswerDelay(60ms);
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    EXPECT_EQ(library_.Read(0).byte, '4');
    EXPECT_EQ(library_.Read(1).byte, '5');
    EXPECT_EQ(library_.Send(82).result, AVR309_DONE);
    library_.Unload();
    const ProcessEnd end = library_.End();

    EXPECT_EQ(end.exitCode, 0);
    EXPECT_LT(end.took, kCloseBudget + kMargin);
    EXPECT_EQ(fake_.Serial(), (std::vector<std::uint8_t>{82, 171, 147, 131, 82}));
    EXPECT_EQ(end.err, "");
}

// The process ends with three requests queued and the module not answering.
struct ClosingCase {
    const char* name;
    std::function<void(FakeModule&)> mute;
    std::string warning;
    bool givesUp;  // waits out the budget
    friend void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }
};

class ClosingTest : public SilenceTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingTest, EndsWithinTheBudgetNamingWhatWasNotSent) {
    bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    GetParam().mute(fake_);
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    EXPECT_EQ(library_.Write(0, 52).result, AVR309_DONE);
    library_.Unload();
    const ProcessEnd end = library_.End();

    EXPECT_EQ(end.exitCode, 0);
    EXPECT_LT(end.took, kCloseBudget + kMargin);
    if (GetParam().givesUp) {
        EXPECT_GE(end.took, kCloseBudget);
    }
    EXPECT_TRUE(Contains(end.err, GetParam().warning)) << end.err;
    // The first send may still land once the process is gone; never the others.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(fake_.Wire(), 10) >= 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(CountOf(fake_.Wire(), 10), 1u);
    EXPECT_EQ(CountOf(fake_.Wire(), 9), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingTest,
    ::testing::Values(
        ClosingCase{"Silent",
                    [](FakeModule& fake) {
                        fake.SetAnswerDelay(100ms);
                        fake.SetSilent(true);
                    },
                    "libAVR309: module not answering: 2 requests not sent: serial byte 131, EEPROM write 0=52", false},
        ClosingCase{"NeverReturning", [](FakeModule& fake) { fake.SetAnswerDelay(1500ms); },
                    "libAVR309: closing: module did not return within 500 ms; serial byte 147 unconfirmed; "
                    "2 requests not sent: serial byte 131, EEPROM write 0=52",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::usb::hardware::testing
