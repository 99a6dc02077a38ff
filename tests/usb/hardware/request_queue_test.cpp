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
    EXPECT_EQ(queue_->Send(1), kDone);
    ASSERT_TRUE(module_->WaitForHolds(1));

    std::uint8_t byte = 0;
    EXPECT_EQ(queue_->Send(171), kDone);
    EXPECT_EQ(queue_->EepromWrite(0, 52), kDone);
    EXPECT_EQ(Poll(*queue_), kDone);
    EXPECT_EQ(Poll(*queue_), kDone);  // the port read already waiting serves it
    EXPECT_EQ(queue_->EepromRead(0, byte), kDone);
    EXPECT_EQ(byte, 52);
    EXPECT_EQ(queue_->EepromWrite(1, 50), kDone);
    EXPECT_TRUE(module_->Holding());
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 1"}));

    module_->Release();
    ReadFromModule(2);
    EXPECT_EQ(queue_->Send(9), kDone);
    ReadFromModule(3);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 1", "send 171", "write 0=52", "port", "write 1=50",
                                         "read 2", "send 9", "read 3"}));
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
    EXPECT_EQ(port, GetParam().expected == kDone ? 0x5A : 7);
    if (GetParam().step.held) {
        EXPECT_GE(waited, kTimeout);
    }
    EXPECT_LT(waited, ScriptedModule::kPatience);
    EXPECT_EQ(module_->Trace(), (Strings{"port"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstPollTest,
                         ::testing::Values(FirstPollCase{"Answers", Step{}, kDone},
                                           FirstPollCase{"Stalls", Step{kRefused}, kNotPresent},
                                           FirstPollCase{"TimesOut", Step{kNotPresent}, kNotPresent},
                                           FirstPollCase{"NeverReturns", kHeld, kNotPresent}),
                         CaseName{});

// One request of each kind, failing as the module answers it.
struct RequestCase {
    const char* name;
    Issue issue;
    std::string call;           // as the module sees it
    std::int32_t answer;        // the module's result
    std::int32_t toldAtOnce;    // what the call itself returns
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class FailureTest : public RequestQueueTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(FailureTest, NextPollReportsItAndLaterRequestsStillGoOut) {
    StartAnswered();
    module_->Script({Step{GetParam().answer}, kHeld});
    EXPECT_EQ(GetParam().issue(*queue_), GetParam().toldAtOnce);
    EXPECT_EQ(queue_->Send(85), kDone);
    ASSERT_TRUE(module_->WaitForHolds(1));  // the failure is taken in

    EXPECT_EQ(Poll(*queue_), kNotPresent);
    EXPECT_EQ(queue_->Send(3), kDone);
    module_->Release();
    ReadFromModule(8);
    const Strings trace = module_->Trace();
    EXPECT_EQ(Poll(*queue_), kDone);
    EXPECT_EQ(trace, (Strings{"read 500", GetParam().call, "send 85", "port", "send 3", "read 8"}));
    EXPECT_EQ(queue_->Dropped().count, 0u);
    EXPECT_TRUE(Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        RequestCase{"StalledSend", SendOne, "send 170", kRefused, kDone},
        RequestCase{"WriteFailingOnTheWire", WriteOne, "write 1=49", kTransferFailed, kDone},
        RequestCase{"ShortRead", ReadOne, "read 1", kRefused, kRefused},
        RequestCase{"PortReadFailingInside", Poll, "port", kInternalFailure, kDone}),
    CaseName{});

// Each case times out (answer kNotPresent).
class SilentTest : public RequestQueueTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(SilentTest, DropsTheQueuedRestAndRefusesAllButTheProbeUntilItAnswers) {
    StartAnswered();
    module_->SetEeprom(0, 48);
    module_->Script({Step{GetParam().answer, 0ms, true}, kHeld, kHeld});
    auto failing = std::async(std::launch::async, [this] { return GetParam().issue(*queue_); });
    ASSERT_TRUE(module_->WaitForHolds(1));
    EXPECT_EQ(queue_->Send(171), kDone);
    EXPECT_EQ(queue_->EepromWrite(0, 52), kDone);
    EXPECT_EQ(Poll(*queue_), kDone);
    module_->Release();
    ASSERT_TRUE(WaitForWarnings(1));
    EXPECT_EQ(Warnings(), (Strings{"module not answering: 2 requests not sent: serial byte 171, EEPROM write 0=52"}));
    EXPECT_EQ(failing.get(), GetParam().toldAtOnce);

    std::uint8_t byte = 9;
    EXPECT_EQ(queue_->Send(3), kNotPresent);
    EXPECT_EQ(queue_->EepromWrite(2, 5), kNotPresent);
    EXPECT_EQ(queue_->EepromRead(0, byte), kNotPresent);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(Poll(*queue_), kNotPresent);  // queues the probe
    ASSERT_TRUE(module_->WaitForHolds(2));
    EXPECT_EQ(Poll(*queue_), kNotPresent);
    EXPECT_EQ(queue_->Send(4), kNotPresent);

    module_->Release();  // the probe answers
    ASSERT_TRUE(module_->WaitForHolds(3));
    EXPECT_EQ(Poll(*queue_), kDone);  // queues a port read behind the one held
    EXPECT_EQ(queue_->Send(6), kDone);
    module_->Release();
    // The dropped write is forgotten with the rest: the module is asked.
    EXPECT_EQ(ReadFromModule(0), 48);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", GetParam().call, "port", "port", "port", "send 6", "read 0"}));
    const DroppedRequests dropped = queue_->Dropped();
    EXPECT_EQ(dropped.count, 2u);
    EXPECT_EQ(dropped.latest, (std::vector<QueuedRequest>{{QueuedRequest::Kind::kSend, 0, 171},
                                                          {QueuedRequest::Kind::kEepromWrite, 0, 52}}));
}

// Only a port read that is answered shows the module back: a stall does not.
TEST_F(RequestQueueTest, ProbeThatStallsLeavesTheModuleSilent) {
    StartAnswered();
    module_->Script({Step{kNotPresent, 0ms, true}, Step{kRefused, 0ms, true}, kHeld});
    EXPECT_EQ(queue_->Send(170), kDone);
    ASSERT_TRUE(module_->WaitForHolds(1));
    EXPECT_EQ(queue_->Send(171), kDone);
    module_->Release();
    ASSERT_TRUE(WaitForWarnings(1));

    EXPECT_EQ(Poll(*queue_), kNotPresent);
    ASSERT_TRUE(module_->WaitForHolds(2));
    EXPECT_EQ(Poll(*queue_), kNotPresent);
    module_->Release();  // the probe stalls
    ASSERT_TRUE(module_->WaitForHolds(3));
    EXPECT_EQ(Poll(*queue_), kNotPresent);
    EXPECT_EQ(queue_->Send(5), kNotPresent);
    EXPECT_EQ(module_->Trace(), (Strings{"read 500", "send 170", "port", "port"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentTest,
    ::testing::Values(RequestCase{"Send", SendOne, "send 170", kNotPresent, kDone},
                      RequestCase{"EepromWrite", WriteOne, "write 1=49", kNotPresent, kDone},
                      RequestCase{"EepromRead", ReadOne, "read 1", kNotPresent, kNotPresent},
                      RequestCase{"PortRead", Poll, "port", kNotPresent, kDone}),
    CaseName{});

}  // namespace
}  // namespace kestrane::usb::hardware::testing
