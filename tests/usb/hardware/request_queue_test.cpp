// The request queue against a scripted module: the order requests reach the
// module in, what the caller is told at once, the link poll and the silent
// module.

#include "usb/hardware/request_queue.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/usb/hardware/request_queue_fixture.h"

namespace kestrane::usb::hardware::testing {
namespace {

TEST_F(RequestQueueTest, CarriesOutRequestsInTheOrderMadeWhileTheCallerGoesOn) {
    StartAnswered();
    module_->Script({kHeld});
    EXPECT_EQ(queue_->Send(1), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));

    std::uint8_t byte = 0;
    EXPECT_EQ(queue_->Send(171), AVR309_DONE);
    EXPECT_EQ(queue_->EepromWrite(0, 52), AVR309_DONE);
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);  // the port read already waiting serves it
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 52);
    EXPECT_EQ(queue_->EepromWrite(1, 50), AVR309_DONE);
    EXPECT_TRUE(module_->Holding());
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 1"}));

    module_->Release();
    ReadFromModule(2);
    EXPECT_EQ(queue_->Send(9), AVR309_DONE);
    ReadFromModule(3);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 1", "send 171", "write 0=52", "port", "write 1=50", "read 2",
                                         "send 9", "read 3"}));
    EXPECT_TRUE(Warnings().empty());
}

// The first poll, with nothing exchanged yet, waits for its own port read.
struct FirstPollCase {
    const char* name;
    Step step;
    std::int32_t expected;
    friend void PrintTo(const FirstPollCase& c, std::ostream* os) { *os << c.name; }
};

class FirstPollTest : public RequestQueueTest, public ::testing::WithParamInterface<FirstPollCase> {};

TEST_P(FirstPollTest, TellsWhatItsPortReadShowed) {
    constexpr auto kTimeout = 500ms;
    Start(kTimeout);
    module_->SetPort(0x5A);
    module_->Script({GetParam().step});
    std::uint8_t port = 7;
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(queue_->GetInDataPort(port), GetParam().expected);
    const Clock::duration waited = Clock::now() - asked;
    EXPECT_EQ(port, GetParam().expected == AVR309_DONE ? 0x5A : 7);
    if (GetParam().step.held) {
        EXPECT_GE(waited, kTimeout);
    }
    EXPECT_LT(waited, ScriptedModule::kPatience);
    EXPECT_EQ(module_->Trace(), (Strings{"port"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstPollTest,
                         ::testing::Values(FirstPollCase{"Answers", Step{}, AVR309_DONE},
                                           FirstPollCase{"Stalls", Step{AVR309_REFUSED}, AVR309_NOT_PRESENT},
                                           FirstPollCase{"TimesOut", Step{AVR309_NOT_PRESENT}, AVR309_NOT_PRESENT},
                                           FirstPollCase{"NeverReturns", kHeld, AVR309_NOT_PRESENT}),
                         CaseName{});

// One request of each kind, failing as the module answers it.
struct RequestCase {
    const char* name;
    Issue issue;
    std::string call;         // as the module sees it
    std::int32_t answer;      // the module's result
    std::int32_t toldAtOnce;  // what the call itself returns
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class FailureTest : public RequestQueueTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(FailureTest, NextPollReportsItAndLaterRequestsStillGoOut) {
    StartAnswered();
    module_->Script({Step{GetParam().answer}, kHeld});
    EXPECT_EQ(GetParam().issue(*queue_), GetParam().toldAtOnce);
    EXPECT_EQ(queue_->Send(85), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));  // the failure is taken in

    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->Send(3), AVR309_DONE);
    module_->Release();
    ReadFromModule(8);
    const Strings trace = module_->Trace();
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);
    EXPECT_EQ(trace, (Strings{"read 500", GetParam().call, "send 85", "port", "send 3", "read 8"}));
    EXPECT_EQ(NotSentIn(Warnings()).count, 0u);
    EXPECT_TRUE(Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(RequestCase{"StalledSend", SendOne, "send 170", AVR309_REFUSED, AVR309_DONE},
                      RequestCase{"WriteFailingOnTheWire", WriteOne, "write 1=49", AVR309_TRANSFER_FAILED, AVR309_DONE},
                      RequestCase{"ShortRead", ReadOne, "read 1", AVR309_REFUSED, AVR309_REFUSED},
                      RequestCase{"PortReadFailingInside", Poll, "port", AVR309_INTERNAL_FAILURE, AVR309_DONE}),
    CaseName{});

// Each case times out (answer AVR309_NOT_PRESENT).
class SilentTest : public RequestQueueTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(SilentTest, DropsTheQueuedRestAndRefusesAllButTheProbeUntilItAnswers) {
    StartAnswered();
    module_->SetEeprom(0, 48);
    module_->Script({Step{GetParam().answer, 0ms, true}, kHeld, kHeld});
    auto failing = std::async(std::launch::async, [this] { return GetParam().issue(*queue_); });
    ASSERT_TRUE(module_->WaitForHolds(1));
    EXPECT_EQ(queue_->Send(171), AVR309_DONE);
    EXPECT_EQ(queue_->EepromWrite(0, 52), AVR309_DONE);
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);
    module_->Release();
    ASSERT_TRUE(WaitForWarnings(1));
    EXPECT_EQ(Warnings(), (Strings{"module not answering: 2 requests not sent: serial byte 171, EEPROM write 0=52"}));
    EXPECT_EQ(failing.get(), GetParam().toldAtOnce);

    std::uint8_t byte = 9;
    EXPECT_EQ(queue_->Send(3), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->EepromWrite(2, 5), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_NOT_PRESENT);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);  // queues the probe
    ASSERT_TRUE(module_->WaitForHolds(2));
    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->Send(4), AVR309_NOT_PRESENT);

    module_->Release();  // the probe answers
    ASSERT_TRUE(module_->WaitForHolds(3));
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);  // queues a port read behind the one held
    EXPECT_EQ(queue_->Send(6), AVR309_DONE);
    module_->Release();
    // The dropped write is forgotten with the rest: the module is asked.
    EXPECT_EQ(ReadFromModule(0), 48);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", GetParam().call, "port", "port", "port", "send 6", "read 0"}));
    const NotSent dropped = NotSentIn(Warnings());
    EXPECT_EQ(dropped.count, 2u);
    EXPECT_EQ(dropped.named, (Strings{"serial byte 171", "EEPROM write 0=52"}));
}

// Only a port read that is answered shows the module back: a stall does not.
TEST_F(RequestQueueTest, ProbeThatStallsLeavesTheModuleSilent) {
    StartAnswered();
    module_->Script({Step{AVR309_NOT_PRESENT, 0ms, true}, Step{AVR309_REFUSED, 0ms, true}, kHeld});
    EXPECT_EQ(queue_->Send(170), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));
    EXPECT_EQ(queue_->Send(171), AVR309_DONE);
    module_->Release();
    ASSERT_TRUE(WaitForWarnings(1));

    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);
    ASSERT_TRUE(module_->WaitForHolds(2));
    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);
    module_->Release();  // the probe stalls
    ASSERT_TRUE(module_->WaitForHolds(3));
    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->Send(5), AVR309_NOT_PRESENT);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 170", "port", "port"}));
}

// A port read without a valid answer is told until a port read is answered,
// however the other requests fare meanwhile.
TEST_F(RequestQueueTest, RefusedPortReadIsToldWhileOnlyOtherRequestsAreAnswered) {
    StartAnswered();
    module_->Script({Step{AVR309_REFUSED}});
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);  // queues the port read that is refused
    EXPECT_EQ(queue_->Send(1), AVR309_DONE);
    ReadFromModule(2);
    EXPECT_EQ(Poll(*queue_), AVR309_NOT_PRESENT);  // queues one that is answered
    ReadFromModule(3);
    const Strings trace = module_->Trace();
    EXPECT_EQ(Poll(*queue_), AVR309_DONE);
    EXPECT_EQ(trace, (Strings{"read 500", "port", "send 1", "read 2", "port", "read 3"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentTest,
    ::testing::Values(RequestCase{"Send", SendOne, "send 170", AVR309_NOT_PRESENT, AVR309_DONE},
                      RequestCase{"EepromWrite", WriteOne, "write 1=49", AVR309_NOT_PRESENT, AVR309_DONE},
                      RequestCase{"EepromRead", ReadOne, "read 1", AVR309_NOT_PRESENT, AVR309_NOT_PRESENT},
                      RequestCase{"PortRead", Poll, "port", AVR309_NOT_PRESENT, AVR309_DONE}),
    CaseName{});

}  // namespace
}  // namespace kestrane::usb::hardware::testing
