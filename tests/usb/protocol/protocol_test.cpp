// The module's protocol on a scripted transport: how each ending of a request
// becomes the entry's result, and that both ends read a request alike.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::protocol::testing {
namespace {

// Differs from the 0x3C the transport answers, so a byte still holding it shows that the call
// wrote nothing.
constexpr std::uint8_t kUntouched = 0xA5;

// Ends every request as told, answering `answer`, and keeps what was asked.
class ScriptedTransport final : public Transport {
public:
    TransferOutcome ControlIn(const ControlRequest& request, std::span<std::uint8_t> into) override {
        requests.push_back(request);
        const std::size_t count = std::min(answer.size(), into.size());
        // Copied whatever the ending is, so a failed transfer can leave 0x3C in the protocol's
        // buffer while reporting 0 bytes. The tests then show that such a byte does not reach the
        // caller.
        std::copy_n(answer.begin(), count, into.begin());
        return {ending, ending == Ending::kAnswered ? count : 0};
    }

    Ending ending = Ending::kAnswered;
    std::vector<std::uint8_t> answer{0x3C, 0, 0};
    std::vector<ControlRequest> requests;
};

// Pairs one transport ending with the results expected from an ordinary read and from the
// input-port poll, which folds the failures listed below into one result.
struct EndingCase {
    const char* label;
    Ending ending;
    std::size_t answered;  // bytes, when answered
    std::int32_t result;
    std::int32_t pollResult;  // the link check's: 1 for every module that cannot be used
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.label; }

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, BecomesTheResultAndWritesTheByteOnlyWhenDone) {
    ScriptedTransport transport;
    transport.ending = GetParam().ending;
    // A count of 3 keeps the default answer with 0x3C in front; 0 empties it, which makes a
    // transfer that succeeds but carries no data.
    transport.answer.resize(GetParam().answered);
    ModuleProtocol protocol(transport);
    std::uint8_t read = kUntouched;
    EXPECT_EQ(protocol.DoEEPROMRead(7, &read), GetParam().result);
    EXPECT_EQ(read, GetParam().result == AVR309_DONE ? 0x3C : kUntouched);
    std::uint8_t port = kUntouched;
    EXPECT_EQ(protocol.DoGetInDataPort(&port), GetParam().pollResult);
    EXPECT_EQ(port, GetParam().pollResult == AVR309_DONE ? 0x3C : kUntouched);
    // One transfer for each of the two calls: a failed request is not retried.
    EXPECT_EQ(transport.requests.size(), 2u);
}

// The labels become part of the test names, so they must be unique and use only letters, digits
// and underscores. AnsweredShort is the row where the ending alone does not decide: the transfer
// is answered, but with 0 bytes, so the read counts as refused.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(EndingCase{"Answered", Ending::kAnswered, 3, AVR309_DONE, AVR309_DONE},
                      EndingCase{"AnsweredShort", Ending::kAnswered, 0, AVR309_REFUSED, AVR309_NOT_PRESENT},
                      EndingCase{"Stalled", Ending::kStalled, 3, AVR309_REFUSED, AVR309_NOT_PRESENT},
                      EndingCase{"NoDevice", Ending::kNoDevice, 3, AVR309_NOT_PRESENT, AVR309_NOT_PRESENT},
                      EndingCase{"TimedOut", Ending::kTimedOut, 3, AVR309_NOT_PRESENT, AVR309_NOT_PRESENT},
                      EndingCase{"WireError", Ending::kWireError, 3, AVR309_TRANSFER_FAILED, AVR309_NOT_PRESENT},
                      EndingCase{"InternalFailure", Ending::kInternalFailure, 3, AVR309_INTERNAL_FAILURE,
                                 AVR309_NOT_PRESENT}),
    [](const auto& info) { return std::string(info.param.label); });

// A carrier that fails by throwing (out of memory, ...) still leaves the poll
// saying "not answering", and the caller's byte as it was.
TEST(ModuleProtocol, PollOnAThrowingTransportSaysNotAnswering) {
    class ThrowingTransport final : public Transport {
    public:
        TransferOutcome ControlIn(const ControlRequest&, std::span<std::uint8_t>) override { throw std::bad_alloc(); }
    } transport;
    ModuleProtocol protocol(transport);
    std::uint8_t port = kUntouched;
    EXPECT_EQ(protocol.DoGetInDataPort(&port), AVR309_NOT_PRESENT);
    EXPECT_EQ(port, kUntouched);
}

TEST(ModuleProtocol, WritesNeedNoAnswerByte) {
    ScriptedTransport transport;
    // Each transfer now reports 0 bytes, the same condition that makes a read fail in the
    // AnsweredShort case.
    transport.answer.clear();
    ModuleProtocol protocol(transport);
    // 511 is the last valid EEPROM address; the next test shows 512 being rejected.
    EXPECT_EQ(protocol.DoEEPROMWrite(511, 1), AVR309_DONE);
    EXPECT_EQ(protocol.DoRS232Send(171), AVR309_DONE);
    EXPECT_EQ(protocol.DoSetDataPortDirection(0xF0), AVR309_DONE);
    EXPECT_EQ(protocol.DoSetOutDataPort(0x0F), AVR309_DONE);
}

TEST(ModuleProtocol, BadArgumentsSendNothing) {
    ScriptedTransport transport;
    ModuleProtocol protocol(transport);
    std::uint8_t byte = kUntouched;
    // Kept as callables so that one loop can run them and name the failing one by its index. The
    // addresses are the first one past the end, 512, and the largest 16-bit value, 65535.
    const std::vector<std::function<std::int32_t()>> calls = {
        [&] { return protocol.DoEEPROMRead(512, &byte); },        [&] { return protocol.DoEEPROMRead(0, nullptr); },
        [&] { return protocol.DoEEPROMWrite(512, 1); },           [&] { return protocol.DoEEPROMWrite(65535, 1); },
        [&] { return protocol.DoGetInDataPort(nullptr); },        [&] { return protocol.DoGetInfraCode(nullptr); },
        [&] { return protocol.DoGetDataPortDirection(nullptr); }, [&] { return protocol.DoGetOutDataPort(nullptr); },
    };
    for (std::size_t index = 0; index < calls.size(); ++index) EXPECT_EQ(calls[index](), AVR309_BAD_ARGUMENT) << index;
    EXPECT_EQ(byte, kUntouched);
    // The arguments are checked before the transport is used, so a bad call never reaches the
    // module.
    EXPECT_TRUE(transport.requests.empty());
}

// What the host encodes, the emulated device decodes to the same request and
// arguments; anything else is not the module's.
TEST(ModuleProtocol, EveryRequestDecodesAsItWasEncoded) {
    // Runs over the protocol's own table, so a request added there is tested without a change
    // here. Address 300 is 1 * 256 + 44 and needs both bytes, so a lost or swapped high byte would
    // show. A field the form lacks is sent as 0 and must come back as 0.
    for (const RequestForm& form : kRequestForms) {
        const Exchange sent{form.request, form.address == Field::kNone ? std::uint16_t{0} : std::uint16_t{300},
                            form.data == Field::kNone ? std::uint8_t{0} : std::uint8_t{171}};
        const ControlRequest wire = Encode(sent);
        EXPECT_EQ(wire.requestType, kVendorIn);
        EXPECT_EQ(wire.length, form.length);
        const std::optional<Exchange> received = Decode(wire);
        // Asserted, not merely expected, because the lines below dereference the optional.
        ASSERT_TRUE(received.has_value()) << unsigned{wire.request};
        EXPECT_EQ(received->request, sent.request);
        EXPECT_EQ(received->address, sent.address);
        EXPECT_EQ(received->data, sent.data);
    }
    // The top bit of 0x40 is clear, which in USB means a transfer from host to device.
    EXPECT_FALSE(Decode({0x40, 7, 0, 0, 3}).has_value()) << "not an IN request";
    EXPECT_FALSE(Decode({kVendorIn, 6, 0, 0, 1}).has_value()) << "not a request of the module";
}

}  // namespace
}  // namespace kestrane::usb::protocol::testing
