// Closing the request queue: what is queued goes out within the budget, and
// a warning names what could not be sent.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/usb/hardware/request_queue_fixture.h"

namespace kestrane::usb::hardware::testing {
namespace {

// Queues a send, a port read, a second send and an EEPROM write, destroys the queue, then compares
// the module's trace and the recorded warnings with the case's. A case scripts only how the module
// treats the first send; later calls succeed after 20 ms. A held first send must reach the module
// before the rest is queued, so the rest surely waits behind it.
struct CloseCase {
    const char* name;
    Step first;  // the first send's
    bool releasedBeforeClosing;
    Strings warnings;
    Strings sent;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class CloseTest : public RequestQueueTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CarriesOutTheQueueWithinTheBudgetAndNamesWhatWasLeft) {
    StartAnswered();
    module_->SetUsual(Step{AVR309_DONE, 20ms});
    module_->Script({GetParam().first});
    EXPECT_EQ(queue_->Send(170), AVR309_DONE);
    if (GetParam().first.held) {
        ASSERT_TRUE(module_->WaitForHolds(1));
    }
    Poll(*queue_);  // its answer depends on how far the first send got
    EXPECT_EQ(queue_->Send(171), AVR309_DONE);
    EXPECT_EQ(queue_->EepromWrite(0, 52), AVR309_DONE);
    // The held call now returns its scripted result; otherwise it is still stuck when closing
    // starts.
    if (GetParam().releasedBeforeClosing) module_->Release();

    const Clock::time_point closing = Clock::now();
    queue_.reset();
    EXPECT_LT(Clock::now() - closing, 2s);
    Strings sent = module_->Trace();
    // Drops the fixture's own read and the poll's port read. The warnings leave the port read out
    // too: three requests wait behind a held send, yet they count 2.
    std::erase_if(sent, [](const std::string& call) { return call == "port" || call == "read 500"; });
    EXPECT_EQ(sent, GetParam().sent);
    EXPECT_EQ(Warnings(), GetParam().warnings);
}

const Strings kAllSent{"send 170", "send 171", "write 0=52"};

// Where the first send is held, 170 is still in the trace, as the module had already been called
// with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseTest,
    ::testing::Values(CloseCase{"Answering", Step{AVR309_DONE, 20ms}, false, {}, kAllSent},
                      CloseCase{"StallingFirst", Step{AVR309_REFUSED}, false, {}, kAllSent},
                      CloseCase{"FallingSilent",
                                Step{AVR309_NOT_PRESENT, 0ms, true},
                                true,
                                {"module not answering: 2 requests not sent: serial byte 171, EEPROM write 0=52"},
                                {"send 170"}},
                      CloseCase{"NeverReturning",
                                kHeld,
                                false,
                                {"closing: module did not return within 500 ms; serial byte 170 unconfirmed; "
                                 "2 requests not sent: serial byte 171, EEPROM write 0=52"},
                                {"send 170"}}),
    CaseName{});

}  // namespace
}  // namespace kestrane::usb::hardware::testing
