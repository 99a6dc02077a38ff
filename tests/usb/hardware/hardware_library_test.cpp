// The core against a fake module on a mock bus, through the real libusb.

#include <algorithm>
#include <thread>

#include "tests/usb/hardware/module_test_support.h"

namespace kestrane::usb::hardware::testing {
namespace {

using namespace std::chrono_literals;

// One call of the library, with what it left in the caller's byte.
struct CallOutcome {
    // Both defaults are markers: each of the four wrappers below overwrites result, so a test does
    // not read it as it stands here.
    std::int32_t result = -1;
    // Starts at the marker so a test can tell a byte the library left alone from one it stored.
    // Writes and sends pass no pointer, so their outcome keeps the marker.
    std::uint8_t byte = kUntouched;
};

using Call = std::function<CallOutcome(LibraryUnderTest&)>;

// Has the signature of Call itself because a poll takes no argument. The three below take theirs
// first and return a Call.
CallOutcome InPort(LibraryUnderTest& library) {
    CallOutcome outcome;
    outcome.result = library.DoGetInDataPort(&outcome.byte);
    return outcome;
}

// The address is captured by value, since the returned Call is kept in static tables and runs long
// after this function has returned.
Call EepromRead(std::uint16_t address) {
    return [address](LibraryUnderTest& library) {
        CallOutcome outcome;
        outcome.result = library.DoEEPROMRead(address, &outcome.byte);
        return outcome;
    };
}

// Braces set only result, and byte falls back to its default, kUntouched. A write is therefore
// compared in the same way as a read that failed.
Call EepromWrite(std::uint16_t address, std::uint8_t value) {
    return [address, value](LibraryUnderTest& library) { return CallOutcome{library.DoEEPROMWrite(address, value)}; };
}

Call Send(std::uint8_t value) {
    return [value](LibraryUnderTest& library) { return CallOutcome{library.DoRS232Send(value)}; };
}

// One entry with its arguments already bound, so a single test body can run against all four.
struct NamedCall {
    const char* label;
    Call call;
    bool reads;  // leaves a byte for the caller
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const NamedCall& call, std::ostream* out) { *out << call.label; }

// The labels become test names, so they must be unique and hold only letters, digits or
// underscores. "InPort" is also compared in the stall test to pick the expected result, so
// renaming it here changes what that test expects.
const NamedCall kEveryEntry[] = {
    {"InPort", InPort, true},
    {"EepromRead", EepromRead(1), true},
    {"EepromWrite", EepromWrite(1, 54), false},
    {"Send", Send(171), false},
};

std::string LabelOf(const ::testing::TestParamInfo<NamedCall>& info) { return info.param.label; }

// --- each entry's request on the wire and its answer ------------------------

struct WireCase {
    const char* label;
    Call call;
    // The call's arguments sit in the third and fourth places: EepromWrite(1, 54) expects {0xC0,
    // 9, 1, 54, 1}, and Send(171) expects {0xC0, 10, 171, 0, 1}.
    WireRequest expected;
    // Empty for a write or a send; the test then expects kUntouched through value_or.
    std::optional<std::uint8_t> byte;  // what a read leaves
    // Checks what the request changed inside the fake. It is empty for reads, and calling an empty
    // std::function throws, so the test looks before it calls.
    std::function<void(const FakeModule&)> effect;
};

void PrintTo(const WireCase& wire, std::ostream* out) { *out << wire.label; }

class WireTest : public ModuleTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, SendsOneVendorRequestAndTakesTheAnswer) {
    fake_.SetInPort(0x5A);
    // Addresses 0, 1 and 511 get different bytes, so a read that went to the wrong one of them
    // returns a value the case does not expect.
    fake_.SetEeprom(0, 52);
    fake_.SetEeprom(1, 53);
    fake_.SetEeprom(511, 0x77);
    bus_.Plug(fake_, 1, 2);
    const CallOutcome outcome = GetParam().call(Library());
    EXPECT_EQ(outcome.result, AVR309_DONE);
    EXPECT_EQ(outcome.byte, GetParam().byte.value_or(kUntouched));
    // Comparing with a list of exactly one request also fails on a retry or an extra probe, not
    // only on wrong fields.
    EXPECT_EQ(fake_.Wire(), std::vector<WireRequest>{GetParam().expected});
    if (GetParam().effect) GetParam().effect(fake_);
    EXPECT_TRUE(warnings_.empty());
}

// Addresses 0 and 511 are the two ends of the accepted range. 511 does not fit in eight bits, so
// these rows also show that the address is not cut to a byte.
const WireCase kWireCases[] = {
    {"InPort", InPort, {0xC0, 7, 0, 0, 3}, 0x5A, {}},
    {"EepromReadFirst", EepromRead(0), {0xC0, 8, 0, 0, 1}, 52, {}},
    {"EepromReadSecond", EepromRead(1), {0xC0, 8, 1, 0, 1}, 53, {}},
    {"EepromReadLast", EepromRead(511), {0xC0, 8, 511, 0, 1}, 0x77, {}},
    {"EepromWrite",
     EepromWrite(1, 54),
     {0xC0, 9, 1, 54, 1},
     {},
     [](const FakeModule& fake) { EXPECT_EQ(fake.Eeprom(1), 54); }},
    {"EepromWriteLast",
     EepromWrite(511, 0xFF),
     {0xC0, 9, 511, 0xFF, 1},
     {},
     [](const FakeModule& fake) { EXPECT_EQ(fake.Eeprom(511), 0xFF); }},
    {"SendControlByte",
     Send(171),
     {0xC0, 10, 171, 0, 1},
     {},
     [](const FakeModule& fake) { EXPECT_EQ(fake.Serial(), std::vector<std::uint8_t>{171}); }},
    {"SendZero",
     Send(0),
     {0xC0, 10, 0, 0, 1},
     {},
     [](const FakeModule& fake) { EXPECT_EQ(fake.Serial(), std::vector<std::uint8_t>{0}); }},
};

INSTANTIATE_TEST_SUITE_P(Entries, WireTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- arguments refused before anything goes out -------------------------------

struct BadArgumentCase {
    const char* label;
    // Takes the test's byte by reference so the past-the-end reads can pass a good pointer,
    // leaving the address as the only thing wrong.
    std::function<std::int32_t(LibraryUnderTest&, std::uint8_t&)> call;
};

void PrintTo(const BadArgumentCase& bad, std::ostream* out) { *out << bad.label; }

class BadArgumentTest : public ModuleTest, public ::testing::WithParamInterface<BadArgumentCase> {};

// The module is plugged in and able to answer, so the result comes from the argument check and not
// from a missing device, and an empty wire log means something.
TEST_P(BadArgumentTest, IsRefusedWithThreeAndNothingGoesOut) {
    bus_.Plug(fake_, 1, 2);
    std::uint8_t byte = kUntouched;
    EXPECT_EQ(GetParam().call(Library(), byte), AVR309_BAD_ARGUMENT);
    EXPECT_EQ(byte, kUntouched);
    EXPECT_TRUE(fake_.Wire().empty());
}

// 512 is the first address after the last good one, 511. 65535 is the largest a 16-bit address can
// hold.
const BadArgumentCase kBadArguments[] = {
    {"InPortNull", [](LibraryUnderTest& library, std::uint8_t&) { return library.DoGetInDataPort(nullptr); }},
    {"EepromReadNull", [](LibraryUnderTest& library, std::uint8_t&) { return library.DoEEPROMRead(0, nullptr); }},
    {"EepromReadPastEnd",
     [](LibraryUnderTest& library, std::uint8_t& byte) { return library.DoEEPROMRead(512, &byte); }},
    {"EepromReadTopAddress",
     [](LibraryUnderTest& library, std::uint8_t& byte) { return library.DoEEPROMRead(65535, &byte); }},
    {"EepromWritePastEnd", [](LibraryUnderTest& library, std::uint8_t&) { return library.DoEEPROMWrite(512, 1); }},
    {"EepromWriteTopAddress", [](LibraryUnderTest& library, std::uint8_t&) { return library.DoEEPROMWrite(65535, 1); }},
};

INSTANTIATE_TEST_SUITE_P(Entries, BadArgumentTest, ::testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.label); });

// --- every entry when the module is missing, refuses or hangs ------------------

class EveryEntryTest : public ModuleTest, public ::testing::WithParamInterface<NamedCall> {};

// Absence is a normal state and must not be warned about. warnings_.front() is evaluated only when
// the expectation fails, which is when there is a warning to show.
TEST_P(EveryEntryTest, NoModuleGivesOneAndLeavesTheByte) {
    const CallOutcome outcome = GetParam().call(Library());
    EXPECT_EQ(outcome.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(outcome.byte, kUntouched);
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
}

TEST_P(EveryEntryTest, StallGivesTwoLeavesTheByteAndKeepsTheModule) {
    bus_.Plug(fake_, 1, 2);
    fake_.StallNext();
    const CallOutcome stalled = GetParam().call(Library());
    // The poll, the link check, reports a refusing module as not answering.
    EXPECT_EQ(stalled.result, std::string_view(GetParam().label) == "InPort" ? AVR309_NOT_PRESENT : AVR309_REFUSED);
    EXPECT_EQ(stalled.byte, kUntouched);
    // StallNext covers a single request, so the same call must succeed now without any new plug.
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE) << "the request after a stall";
    EXPECT_EQ(OpensSeen(fake_), 1) << "a stall is an answer: the device stays open";
}

TEST_P(EveryEntryTest, SilentDeviceGivesOneWithinTheBound) {
    bus_.Plug(fake_, 1, 2);
    // This first poll opens the device while it still answers, so the silence below meets a handle
    // already held and not a failing open.
    ASSERT_EQ(InPort(Library()).result, AVR309_DONE);
    fake_.SetSilent(true);
    CallOutcome outcome;
    const auto took = Timed([&] { outcome = GetParam().call(Library()); });
    EXPECT_EQ(outcome.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(outcome.byte, kUntouched);
    EXPECT_LT(took, kCallBound + kMargin);
    const std::vector<unsigned long> ioctls = fake_.Ioctls();
    // Dropping a timed-out request takes a discard ioctl; finding it in the log shows that the
    // library cancelled the request and did not merely stop waiting for it.
    EXPECT_NE(std::find(ioctls.begin(), ioctls.end(), USBDEVFS_DISCARDURB), ioctls.end())
        << "the request that timed out was not discarded";

    // A silent device found again costs a reopen and a timeout, still bounded.
    const auto again = Timed([&] { outcome = GetParam().call(Library()); });
    EXPECT_EQ(outcome.result, AVR309_NOT_PRESENT);
    EXPECT_LT(again, kCallBound + kMargin);
    fake_.SetSilent(false);
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE) << "once it answers again";
}

TEST_P(EveryEntryTest, UnplugBetweenCallsGivesOneThenReplugWorks) {
    const Plugged first = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(GetParam().call(Library()).result, AVR309_DONE);
    bus_.Unplug(first);
    const CallOutcome unplugged = GetParam().call(Library());
    EXPECT_EQ(unplugged.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(unplugged.byte, kUntouched);
    // The device number changes from 2 to 3, so the OpenAddress check below can only pass if the
    // library let go of the old device and opened the new one.
    bus_.Plug(fake_, 1, 3);
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE) << "the first call after the replug";
    EXPECT_EQ(Library().OpenAddress(), (DeviceAddress{1, 3}));
}

// No call falls between the unplug and the plug, unlike the test above. The library first meets
// its stale handle inside the next call, which must reopen and still return AVR309_DONE, with no
// failure shown to the caller.
TEST_P(EveryEntryTest, ReplugBetweenTwoCallsIsFoundByTheNextCall) {
    const Plugged first = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(GetParam().call(Library()).result, AVR309_DONE);
    bus_.Unplug(first);
    bus_.Plug(fake_, 1, 5);
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE) << "the handle held was stale";
    EXPECT_EQ(Library().OpenAddress(), (DeviceAddress{1, 5}));
}

TEST_P(EveryEntryTest, UnplugDuringTheCallGivesOneWithinTheBound) {
    const Plugged first = bus_.Plug(fake_, 1, 2);
    // Opens the device first, so the disappearance armed below hits the request of the entry under
    // test.
    ASSERT_EQ(InPort(Library()).result, AVR309_DONE);
    fake_.VanishDuringNextRequest();
    CallOutcome outcome;
    const auto took = Timed([&] { outcome = GetParam().call(Library()); });
    EXPECT_EQ(outcome.result, AVR309_NOT_PRESENT);
    EXPECT_EQ(outcome.byte, kUntouched);
    EXPECT_LT(took, kCallBound + kMargin);
    bus_.Unplug(first);
    bus_.Plug(fake_, 1, 3);
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE);
}

// The first call fails with nothing on the bus. That result must not be remembered, or the module
// plugged in afterwards would stay unseen.
TEST_P(EveryEntryTest, ModulePluggedInLaterIsFound) {
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_NOT_PRESENT);
    bus_.Plug(fake_, 3, 9);
    EXPECT_EQ(GetParam().call(Library()).result, AVR309_DONE);
}

INSTANTIATE_TEST_SUITE_P(Entries, EveryEntryTest, ::testing::ValuesIn(kEveryEntry), LabelOf);

// --- the module held between calls ---------------------------------------------

using HandleTest = ModuleTest;

// One open for 20 polls shows that the handle is kept, and 20 requests on the wire show that each
// poll asks the module and no earlier answer is reused.
TEST_F(HandleTest, ManyCallsOpenTheDeviceOnce) {
    bus_.Plug(fake_, 1, 2);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(InPort(Library()).result, AVR309_DONE) << i;
    EXPECT_EQ(OpensSeen(fake_), 1);
    EXPECT_EQ(fake_.Wire().size(), 20u);
}

// The same fake comes back under another device number with its bytes. The read while it is
// unplugged has to fail, which shows that the library does not answer from values it wrote
// earlier. 52 and 54 are the ASCII digits 4 and 6.
TEST_F(HandleTest, EepromKeepsItsBytesAcrossReplug) {
    const Plugged first = bus_.Plug(fake_, 1, 2);
    ASSERT_EQ(EepromWrite(0, 52)(Library()).result, AVR309_DONE);
    ASSERT_EQ(EepromWrite(1, 54)(Library()).result, AVR309_DONE);
    bus_.Unplug(first);
    ASSERT_EQ(EepromRead(0)(Library()).result, AVR309_NOT_PRESENT);
    bus_.Plug(fake_, 1, 7);
    const CallOutcome tens = EepromRead(0)(Library());
    const CallOutcome units = EepromRead(1)(Library());
    EXPECT_EQ(tens.result, AVR309_DONE);
    EXPECT_EQ(units.result, AVR309_DONE);
    EXPECT_EQ(tens.byte, 52);
    EXPECT_EQ(units.byte, 54);
}

TEST_F(HandleTest, ShortAnswerIsRefusedAndLeavesTheByte) {
    bus_.Plug(fake_, 1, 2);
    fake_.SetShortAnswer(0);
    // The first pair spells out its type, with InPort wrapped as a Call, so the braced second pair
    // can convert to it. The poll reports a short answer as not present, just as it does a stall,
    // while an EEPROM read reports a refusal.
    for (const auto& [read, result] : {std::pair{Call(InPort), AVR309_NOT_PRESENT}, {EepromRead(3), AVR309_REFUSED}}) {
        const CallOutcome outcome = read(Library());
        EXPECT_EQ(outcome.result, result);
        EXPECT_EQ(outcome.byte, kUntouched);
    }
}

TEST_F(HandleTest, UsesOnlyDeviceLevelUsbfsRequests) {
    // A kernel driver bound to an interface would refuse a claim; the module's
    // requests go to the device, so nothing is claimed, detached or reset.
    bus_.Plug(fake_, 1, 2, kVariantProductId);
    for (const NamedCall& entry : kEveryEntry) ASSERT_EQ(entry.call(Library()).result, AVR309_DONE) << entry.label;
    // A timeout brings the cancelling path into the log, so its ioctls are held to the same list
    // as those of the successful calls.
    fake_.SetSilent(true);
    EXPECT_EQ(InPort(Library()).result, AVR309_NOT_PRESENT);
    // This is a list of what is allowed: any other ioctl fails the test, even one nobody thought
    // to forbid.
    for (const unsigned long request : fake_.Ioctls()) {
        EXPECT_TRUE(request == USBDEVFS_GET_CAPABILITIES || request == USBDEVFS_SUBMITURB ||
                    request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_DISCARDURB)
            << std::hex << "ioctl 0x" << request;
    }
}

// --- which module: the variant, two modules, AVR309_DEVICE -----------------------

struct ProductCase {
    const char* label;
    std::uint16_t product;
    bool used;
};

class ProductTest : public ModuleTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(ProductTest, OnlyTheModuleAndItsVariantAreUsed) {
    bus_.Plug(fake_, 1, 2, GetParam().product);
    EXPECT_EQ(InPort(Library()).result, GetParam().used ? AVR309_DONE : AVR309_NOT_PRESENT);
    // A product that is not used must get no request at all, not even a probe.
    EXPECT_EQ(fake_.Wire().size(), GetParam().used ? 1u : 0u);
    if (GetParam().used) {
        EXPECT_EQ(Library().OpenProduct(), GetParam().product);
    }
}

const ProductCase kProducts[] = {
    {"Module", kProductId, true},
    {"Variant", kVariantProductId, true},
    {"OtherProductOfTheVendor", 0x2104, false},
};

INSTANTIATE_TEST_SUITE_P(Products, ProductTest, ::testing::ValuesIn(kProducts),
                         [](const auto& info) { return std::string(info.param.label); });

class TwoModulesTest : public ModuleTest {
protected:
    // The library goes before the modules it may still be asking.
    ~TwoModulesTest() override { DropLibrary(); }

    // Members of this class are destroyed before those of ModuleTest, but after the destructor
    // body above. That is why the library is dropped there and not left to the base class.
    FakeModule second_;
    FakeModule third_;
};

// The expected module is plugged in last, so plug order cannot explain the choice. 1:4 beats 2:1
// because the bus is compared first, although 4 is above 1, and it beats 1:9 on the device number.
TEST_F(TwoModulesTest, TheLowestBusThenDeviceNumberIsUsed) {
    bus_.Plug(second_, 2, 1, kProductId, 1);
    bus_.Plug(third_, 1, 9, kVariantProductId, 2);
    bus_.Plug(fake_, 1, 4, kProductId, 3);
    ASSERT_EQ(Send(82)(Library()).result, AVR309_DONE);
    EXPECT_EQ(Library().OpenAddress(), (DeviceAddress{1, 4}));
    EXPECT_EQ(fake_.Serial(), std::vector<std::uint8_t>{82});
    EXPECT_TRUE(second_.Wire().empty());
    EXPECT_TRUE(third_.Wire().empty());
}

// Only 83 may reach the second module; 82 went to the first, and the list compared below would
// show it if it had been sent again.
TEST_F(TwoModulesTest, WhenTheOneInUseGoesTheNextOneIsUsed) {
    const Plugged used = bus_.Plug(fake_, 1, 4, kProductId, 1);
    bus_.Plug(second_, 2, 1, kProductId, 2);
    ASSERT_EQ(Send(82)(Library()).result, AVR309_DONE);
    bus_.Unplug(used);
    EXPECT_EQ(Send(83)(Library()).result, AVR309_DONE);
    EXPECT_EQ(second_.Serial(), std::vector<std::uint8_t>{83});
}

struct ChoiceCase {
    const char* label;
    const char* variable;
    std::optional<DeviceAddress> chosen;  // none: not present
};

void PrintTo(const ChoiceCase& choice, std::ostream* out) { *out << choice.label; }

// Takes second_ and the early DropLibrary from TwoModulesTest, as both modules are on the bus
// here.
class DeviceVariableTest : public TwoModulesTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DeviceVariableTest, PicksTheNamedModule) {
    bus_.Plug(fake_, 1, 4, kProductId, 1);
    bus_.Plug(second_, 2, 3, kProductId, 2);
    LibraryUnderTest& library = Library(GetParam().variable);
    EXPECT_EQ(InPort(library).result, GetParam().chosen ? AVR309_DONE : AVR309_NOT_PRESENT);
    // For "1:9" this compares with an empty optional: the library must not fall back to one of the
    // modules that are present.
    EXPECT_EQ(library.OpenAddress(), GetParam().chosen);
    EXPECT_TRUE(warnings_.empty()) << "an absent module named is simply not present";
}

// "002:003" must mean the same as "2:3", so up to three digits with leading zeros are accepted;
// the invalid values below include "0001:2", with four.
const ChoiceCase kChoices[] = {
    {"Second", "2:3", DeviceAddress{2, 3}},
    {"SecondWithZeros", "002:003", DeviceAddress{2, 3}},
    {"First", "1:4", DeviceAddress{1, 4}},
    {"Absent", "1:9", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Values, DeviceVariableTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.label); });

class InvalidDeviceVariableTest : public ModuleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidDeviceVariableTest, WarnsOnceAndUsesNoModule) {
    bus_.Plug(fake_, 1, 2);
    LibraryUnderTest& library = Library(GetParam());
    // Three polls must give one warning in total, since a caller that polls steadily would
    // otherwise repeat it each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(InPort(library).result, AVR309_NOT_PRESENT);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find(std::string("AVR309_DEVICE='") + GetParam() + "'"), std::string::npos) << warnings_[0];
    EXPECT_TRUE(fake_.Wire().empty());
}

// 0 and 256 are refused as bus numbers and 0 as a device number. The rest have a part missing, one
// too many, or characters that are not digits. Cases are named by index because the values hold
// colons, which test names may not.
INSTANTIATE_TEST_SUITE_P(Values, InvalidDeviceVariableTest,
                         ::testing::Values("", "1", "1:", ":2", "a:b", "0:1", "1:0", "256:1", "1:2:3", "1:2x", "-1:2",
                                           "0001:2"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace kestrane::usb::hardware::testing
