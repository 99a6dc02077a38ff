// The built libAVR309.so's entries on its request queue, in a process of its
// own on the mock bus: the caller's order on the wire, calls that do not wait
// for a late module, arguments refused before anything is queued, and the
// poll telling every failure as "not present".

#include <thread>

#include "tests/usb/hardware/library_process.h"
#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 127ms;

const WireRequest kPortRead{0xC0, 7, 0, 0, 3};

WireRequest SendOf(std::uint8_t data) { return {0xC0, 10, data, 0, 1}; }
WireRequest WriteOf(std::uint16_t address, std::uint8_t data) { return {0xC0, 9, address, data, 1}; }
WireRequest ReadOf(std::uint16_t address) { return {0xC0, 8, address, 0, 1}; }

// The longest an entry that does not wait for the module may take on a
// loaded machine, far below the module's own delay in these tests.
constexpr std::chrono::microseconds kAtOnce = kCallBound;
// A read the mirror cannot answer waits at most 500 ms in all, behind the
// requests queued before it.
constexpr std::chrono::microseconds kReadLimit = 500ms + kMargin;

class QueuedLibraryTest : public ModuleTest {
protected:
    // The module plugged in and found: the first poll waits for its read.
    void StartAnswered() {
        bus_.Plug(fake_, 1, 2);
        ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    }

    LibraryProcess library_;
};

TEST_F(QueuedLibraryTest, RequestsReachTheModuleInTheCallersOrderWhileTheCallerGoesOn) {
    fake_.SetEeprom(5, 77);
    StartAnswered();
    fake_.SetAnswerDelay(40ms);
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Write(0, 52).result, AVR309_DONE);
    EXPECT_EQ(library_.Poll().result, AVR309_DONE) << "the last exchange was answered";
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    // Behind four requests of 40 ms: the module answers, so it is waited for.
    const EntryAnswer late = library_.Read(5);
    EXPECT_EQ(late.result, AVR309_DONE);
    EXPECT_EQ(late.byte, 77);
    EXPECT_LT(late.took, kReadLimit);
    EXPECT_EQ(library_.Write(1, 53).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(82).result, AVR309_DONE);

    const std::vector<WireRequest> expected{kPortRead,   SendOf(147), WriteOf(0, 52), kPortRead,
                                            SendOf(131), ReadOf(5),   WriteOf(1, 53), SendOf(82)};
    ASSERT_TRUE(WaitUntil([&] { return fake_.Wire().size() >= expected.size(); })) << fake_.Wire().size();
    EXPECT_EQ(fake_.Wire(), expected);
    EXPECT_EQ(fake_.Serial(), (std::vector<std::uint8_t>{147, 131, 82}));
    EXPECT_EQ(fake_.Eeprom(0), 52);
    EXPECT_EQ(fake_.Eeprom(1), 53);

    // The answer filled the mirror, which the writes keep in step.
    for (const auto& [address, value] : {std::pair<std::uint16_t, std::uint8_t>{5, 77}, {0, 52}, {1, 53}}) {
        const EntryAnswer read = library_.Read(address);
        EXPECT_EQ(read.result, AVR309_DONE) << address;
        EXPECT_EQ(read.byte, value) << address;
    }
    EXPECT_EQ(fake_.Wire().size(), expected.size()) << "reads from the mirror send nothing";
    EXPECT_EQ(library_.End().err, "");
}

TEST_F(QueuedLibraryTest, NoEntryWaitsForALateModule) {
    fake_.SetEeprom(9, 99);
    StartAnswered();
    fake_.SetAnswerDelay(300ms);
    const EntryAnswer calls[] = {library_.Send(147), library_.Write(0, 52), library_.Poll(), library_.Read(0),
                                 library_.Send(131)};
    for (const EntryAnswer& call : calls) {
        EXPECT_EQ(call.result, AVR309_DONE);
        EXPECT_LT(call.took, kAtOnce);
    }
    EXPECT_EQ(calls[3].byte, 52) << "from the mirror";
    // Behind four requests of 300 ms: given up at the limit.
    const EntryAnswer unknown = library_.Read(9);
    EXPECT_EQ(unknown.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(unknown.byte, kUntouched);
    EXPECT_LT(unknown.took, kReadLimit);

    // Every request is still carried out, in order, once the module answers.
    fake_.SetAnswerDelay(0ms);
    ASSERT_TRUE(WaitUntil([&] { return fake_.Serial().size() == 2 && fake_.Wire().size() == 6; }));
    EXPECT_EQ(fake_.Wire(),
              (std::vector<WireRequest>{kPortRead, SendOf(147), WriteOf(0, 52), kPortRead, SendOf(131), ReadOf(9)}));
    EXPECT_EQ(fake_.Serial(), (std::vector<std::uint8_t>{147, 131}));
    const EntryAnswer filled = library_.Read(9);
    EXPECT_EQ(filled.result, AVR309_DONE);
    EXPECT_EQ(filled.byte, 99);
}

TEST_F(QueuedLibraryTest, BadArgumentsAreRefusedBeforeAnythingIsQueued) {
    StartAnswered();
    fake_.ClearRecords();
    for (const EntryAnswer& refused :
         {library_.PollIntoNull(), library_.ReadIntoNull(0), library_.Write(512, 1), library_.Write(65535, 1)}) {
        EXPECT_EQ(refused.result, AVR309_BAD_ARGUMENT);
    }
    for (const EntryAnswer& refused : {library_.Read(512), library_.Read(65535)}) {
        EXPECT_EQ(refused.result, AVR309_BAD_ARGUMENT);
        EXPECT_EQ(refused.byte, kUntouched);
    }
    fake_.SetEeprom(511, 0x77);
    const EntryAnswer last = library_.Read(511);
    EXPECT_EQ(last.result, AVR309_DONE);
    EXPECT_EQ(last.byte, 0x77);
    EXPECT_EQ(fake_.Wire(), std::vector<WireRequest>{ReadOf(511)});
}

// The poll is "not present" whenever the library got no valid answer.
struct FailureCase {
    const char* name;
    std::function<void(FakeModule&, MockBus&, const Plugged&)> fail;
    std::function<void(FakeModule&, MockBus&, const Plugged&)> mend;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class PollFailureTest : public QueuedLibraryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PollFailureTest, PollIsNotPresentUntilTheModuleAnswersAgain) {
    fake_.SetInPort(0x5A);
    const Plugged plugged = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(library_.Poll().result, AVR309_DONE);
    GetParam().fail(fake_, bus_, plugged);
    const EntryAnswer failed = library_.PollUntil(AVR309_NOT_PRESENT, 10);
    EXPECT_EQ(failed.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(failed.byte, kUntouched);
    EXPECT_LT(failed.took, kAtOnce);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(kTick);
        const EntryAnswer again = library_.Poll();
        EXPECT_EQ(again.result, AVR309_NOT_PRESENT) << i;
        EXPECT_EQ(again.byte, kUntouched) << i;
    }
    GetParam().mend(fake_, bus_, plugged);
    const EntryAnswer back = library_.PollUntil(AVR309_DONE, 10);
    EXPECT_EQ(back.result, AVR309_DONE);
    EXPECT_EQ(back.byte, 0x5A);
}

const auto kNothing = [](FakeModule&, MockBus&, const Plugged&) {};

INSTANTIATE_TEST_SUITE_P(
    Failures, PollFailureTest,
    ::testing::Values(FailureCase{"Stall", [](FakeModule& fake, MockBus&, const Plugged&) { fake.StallNext(1000); },
                                  [](FakeModule& fake, MockBus&, const Plugged&) { fake.StallNext(0); }},
                      FailureCase{"ShortAnswer",
                                  [](FakeModule& fake, MockBus&, const Plugged&) { fake.SetShortAnswer(0); },
                                  [](FakeModule& fake, MockBus&, const Plugged&) { fake.SetShortAnswer(-1); }},
                      FailureCase{"Silent", [](FakeModule& fake, MockBus&, const Plugged&) { fake.SetSilent(true); },
                                  [](FakeModule& fake, MockBus&, const Plugged&) { fake.SetSilent(false); }},
                      FailureCase{"Unplugged",
                                  [](FakeModule&, MockBus& bus, const Plugged& plugged) { bus.Unplug(plugged); },
                                  [](FakeModule& fake, MockBus& bus, const Plugged&) { bus.Plug(fake, 1, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A short answer is an answer: a module that answers its port reads short
// is not silent, so only the poll tells it, and the sends made meanwhile
// still reach the module, none named as not sent.
TEST_F(QueuedLibraryTest, PortReadsAnsweredShortLeaveTheSendsGoingOut) {
    StartAnswered();
    fake_.SetShortAnswer(0);
    EXPECT_EQ(library_.PollUntil(AVR309_NOT_PRESENT, 10).result, AVR309_NOT_PRESENT);
    EXPECT_EQ(library_.Send(147).result, AVR309_DONE);
    EXPECT_EQ(library_.Send(131).result, AVR309_DONE);
    EXPECT_TRUE(WaitUntil([&] {
        return fake_.Serial() == std::vector<std::uint8_t>{147, 131};
    })) << fake_.Serial().size();
    EXPECT_EQ(library_.Poll().result, AVR309_NOT_PRESENT);
    const ProcessEnd end = library_.End();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.err.find("not sent"), std::string::npos) << end.err;
}

}  // namespace
}  // namespace kestrane::usb::hardware::testing
