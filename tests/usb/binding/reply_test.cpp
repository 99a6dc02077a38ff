// What the controller makes of each of the library's codes: only
// AVR309_NOT_PRESENT means the module does not answer, and every code is
// kept for the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "usb/binding/avr309_library.h"
#include "usb/protocol/avr309_entries.h"

namespace kestrane::usb::binding {
namespace {

struct CodeReading {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::int32_t code;
    ModuleReply::Outcome outcome;
};

void PrintTo(const CodeReading& reading, std::ostream* out) { *out << reading.name; }

class ReplyOfCodeTest : public ::testing::TestWithParam<CodeReading> {};

// Done() and NotAnswering() are checked against the expected outcome in both directions, so for a
// refusal both must be false. The code must come back unchanged, because several codes share the
// refused outcome and only the number tells them apart.
TEST_P(ReplyOfCodeTest, TranslatesTheCode) {
    const ModuleReply reply = ReplyOfCode(GetParam().code);
    EXPECT_EQ(reply.outcome, GetParam().outcome);
    EXPECT_EQ(reply.code, GetParam().code);
    EXPECT_EQ(reply.Done(), GetParam().outcome == ModuleReply::Outcome::kDone);
    EXPECT_EQ(reply.NotAnswering(), GetParam().outcome == ModuleReply::Outcome::kNotAnswering);
}

// Five of the seven cases end in kRefused. UnknownCode passes a bare number to show that an
// unlisted code falls back to a refusal and is taken neither for success nor for an absent module.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyOfCodeTest,
    ::testing::Values(CodeReading{"Done", AVR309_DONE, ModuleReply::Outcome::kDone},
                      CodeReading{"NotPresent", AVR309_NOT_PRESENT, ModuleReply::Outcome::kNotAnswering},
                      CodeReading{"Refused", AVR309_REFUSED, ModuleReply::Outcome::kRefused},
                      CodeReading{"BadArgument", AVR309_BAD_ARGUMENT, ModuleReply::Outcome::kRefused},
                      CodeReading{"TransferFailed", AVR309_TRANSFER_FAILED, ModuleReply::Outcome::kRefused},
                      CodeReading{"InternalFailure", AVR309_INTERNAL_FAILURE, ModuleReply::Outcome::kRefused},
                      CodeReading{"UnknownCode", 77, ModuleReply::Outcome::kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::usb::binding
