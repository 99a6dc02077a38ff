// The system's words for an error, and those for this thread's last failure.
#include <gtest/gtest.h>

#include <cerrno>

#include "os/system_message.h"

namespace kestrane::os {
namespace {

class LastSystemMessageTest : public ::testing::TestWithParam<int> {};

TEST_P(LastSystemMessageTest, AreTheWordsForErrno) {
    const int error = GetParam();
    errno = error;
    const std::string words = LastSystemMessage();
    EXPECT_EQ(words, SystemMessage(error));
    EXPECT_FALSE(words.empty());
    EXPECT_FALSE(words.ends_with('.') || words.ends_with('\n')) << words;
}

INSTANTIATE_TEST_SUITE_P(Errors, LastSystemMessageTest, ::testing::Values(ENOENT, EACCES, ENOSPC, EIO));

TEST(SystemMessageTest, GivesEachErrorItsOwnWords) {
    EXPECT_NE(SystemMessage(ENOENT), SystemMessage(EACCES));
    EXPECT_NE(SystemMessage(ENOSPC), SystemMessage(EIO));
}

}  // namespace
}  // namespace kestrane::os
