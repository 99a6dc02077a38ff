// The request queue's EEPROM reads: the mirror, kept in step with the queued
// writes and filled by completed reads, and the read the mirror cannot answer.

#include <gtest/gtest.h>

#include "tests/usb/hardware/request_queue_fixture.h"

namespace kestrane::usb::hardware::testing {
namespace {

TEST_F(RequestQueueTest, ReadTheMirrorLacksWaitsOneTimeoutAndItsLateAnswerFillsTheMirror) {
    Start(50ms);
    module_->Script({kHeld, kHeld});
    module_->SetEeprom(5, 77);
    std::uint8_t byte = 7;
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(queue_->EepromRead(5, byte), AVR309_NOT_PRESENT);
    const Clock::duration waited = Clock::now() - asked;
    EXPECT_GE(waited, 50ms);
    EXPECT_LT(waited, ScriptedModule::kPatience);
    EXPECT_EQ(byte, 7);
    EXPECT_TRUE(module_->Holding());

    EXPECT_EQ(queue_->Send(3), AVR309_DONE);
    module_->Release();
    ASSERT_TRUE(module_->WaitForHolds(2));  // the read's answer is taken in
    EXPECT_EQ(queue_->EepromRead(5, byte), AVR309_DONE);
    EXPECT_EQ(byte, 77);
    EXPECT_EQ(module_->Trace(), (Strings{"read 5", "send 3"}));
}

// A late module still answers: a read queued behind sends is waited for until
// its own exchange has had its time, or the caller would take the byte it
// left for the EEPROM's (a channel record of nothing, tuned as channel 21).
TEST_F(RequestQueueTest, ReadBehindQueuedRequestsOfALateModuleGetsItsAnswer) {
    Start(50ms);
    module_->SetUsual({AVR309_DONE, 40ms, false});
    module_->SetEeprom(0, 52);
    for (const std::uint8_t byte : {171, 131, 82}) EXPECT_EQ(queue_->Send(byte), AVR309_DONE);
    std::uint8_t byte = 7;
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 52);
    EXPECT_EQ(module_->Trace(), (Strings{"send 171", "send 131", "send 82", "read 0"}));
}

TEST_F(RequestQueueTest, ReadBehindARequestThatDoesNotReturnGivesUpAtTheLimit) {
    Start(50ms, 200ms);
    module_->Script({kHeld});
    EXPECT_EQ(queue_->Send(171), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));
    std::uint8_t byte = 7;
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_NOT_PRESENT);
    const Clock::duration waited = Clock::now() - asked;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, ScriptedModule::kPatience);
    EXPECT_EQ(byte, 7);
}

TEST_F(RequestQueueTest, MirrorFollowsTheQueuedWritesAndCompletedReads) {
    Start();
    module_->SetEeprom(1, 49);
    module_->Script({kHeld, kHeld});
    EXPECT_EQ(queue_->EepromWrite(0, 52), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));
    std::uint8_t byte = 0;
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 52);
    EXPECT_EQ(queue_->EepromWrite(0, 53), AVR309_DONE);
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 53);

    module_->Release();
    ASSERT_TRUE(module_->WaitForHolds(2));  // the first write is done, the second not yet
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 53);
    module_->Release();
    EXPECT_EQ(ReadFromModule(1), 49);
    EXPECT_EQ(queue_->EepromRead(1, byte), AVR309_DONE);
    EXPECT_EQ(byte, 49);
    EXPECT_EQ(module_->Trace(), (Strings{"write 0=52", "write 0=53", "read 1"}));
}

TEST_F(RequestQueueTest, LateReadAnswerGivesWayToAWriteQueuedAfterIt) {
    Start(50ms);
    module_->SetEeprom(3, 11);
    module_->Script({kHeld, kHeld});
    std::uint8_t byte = 0;
    EXPECT_EQ(queue_->EepromRead(3, byte), AVR309_NOT_PRESENT);
    EXPECT_EQ(queue_->EepromWrite(3, 66), AVR309_DONE);
    module_->Release();
    ASSERT_TRUE(module_->WaitForHolds(2));  // the read's answer is taken in, the write not yet done
    EXPECT_EQ(queue_->EepromRead(3, byte), AVR309_DONE);
    EXPECT_EQ(byte, 66);
    EXPECT_EQ(module_->Trace(), (Strings{"read 3", "write 3=66"}));
}

TEST_F(RequestQueueTest, FailedWriteLeavesTheByteToTheModule) {
    Start();
    module_->SetEeprom(0, 48);
    module_->Script({Step{AVR309_REFUSED}});
    EXPECT_EQ(queue_->EepromWrite(0, 52), AVR309_DONE);
    ReadFromModule(1);
    EXPECT_EQ(ReadFromModule(0), 48);
    EXPECT_EQ(module_->Trace(), (Strings{"write 0=52", "read 1", "read 0"}));
}

TEST_F(RequestQueueTest, ModuleOpenedAnewIsReadAgain) {
    Start();
    module_->SetEeprom(0, 50);
    EXPECT_EQ(ReadFromModule(0), 50);
    std::uint8_t byte = 0;
    EXPECT_EQ(queue_->EepromRead(0, byte), AVR309_DONE);
    EXPECT_EQ(byte, 50);

    module_->SetEeprom(0, 51);
    module_->Reopen();
    module_->Script({kHeld, kHeld});
    EXPECT_EQ(queue_->Send(1), AVR309_DONE);
    ASSERT_TRUE(module_->WaitForHolds(1));
    EXPECT_EQ(queue_->EepromWrite(3, 33), AVR309_DONE);
    module_->Release();
    ASSERT_TRUE(module_->WaitForHolds(2));                // the send showed the new device; the write is not done
    EXPECT_EQ(queue_->EepromRead(3, byte), AVR309_DONE);  // a queued write's byte stays known
    EXPECT_EQ(byte, 33);
    module_->Release();
    ReadFromModule(2);
    EXPECT_EQ(ReadFromModule(0), 51);
    EXPECT_EQ(module_->Trace(), (Strings{"read 0", "send 1", "write 3=33", "read 2", "read 0"}));
}

}  // namespace
}  // namespace kestrane::usb::hardware::testing
