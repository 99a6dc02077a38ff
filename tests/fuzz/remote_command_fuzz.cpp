// A remote command as it arrives. The first byte sets the message's
// properties (retained, message expiry, how far from "sent" it arrived), the
// rest is the payload. A command is taken or refused with a one-line
// reason, never both; a taken one holds a good id and a value in its
// setting's range, came with an expiry within the max age, was not
// retained, and written again as kestrane-remote writes it reads back as
// the same request. A refusal names no id but a good one.

#include <chrono>
#include <string>

#include "monitoring/remote_messages.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrane::testing::fuzz::Require;
using namespace kestrane;
using namespace kestrane::monitoring;

constexpr std::chrono::seconds kMaxAge{10};
const SystemTime kArrived{std::chrono::milliseconds(1797632899123)};

bool InRange(const RemoteRequest& request) {
    switch (request.setting) {
        case RemoteSetting::kOnAir:
        case RemoteSetting::kTestBar: return request.value == 0 || request.value == 1;
        case RemoteSetting::kChannel: return request.value >= 21 && request.value <= 69;
        case RemoteSetting::kFineTuning: return request.value >= 0 && request.value <= 7;
    }
    return false;
}

// The arrival the first byte describes: bit 0 retained, bits 1-4 the expiry
// (0: none), bits 5-7 how many seconds after kArrived the command arrives.
ArrivedCommand Arrival(std::uint8_t properties, std::string_view payload) {
    ArrivedCommand arrived;
    arrived.operatorName = "alice";
    arrived.payload = payload;
    arrived.retained = (properties & 1) != 0;
    if (const unsigned expiry = (properties >> 1) & 0xf; expiry != 0) arrived.expirySeconds = expiry;
    arrived.arrived = kArrived + std::chrono::seconds((properties >> 5) * 3);
    return arrived;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view payload = kestrane::testing::fuzz::TextOf(data + 1, size - 1);
    const ArrivedCommand arrived = Arrival(data[0], payload);
    const auto read = ReadCommand(arrived, kMaxAge);
    if (const auto* refusal = std::get_if<CommandRefusal>(&read)) {
        Require(!refusal->reason.empty() && refusal->reason.find('\n') == std::string::npos,
                "a refusal says why in one line");
        Require(refusal->id.empty() || IsCommandId(refusal->id), "a refusal names no id but a good one");
        return 0;
    }
    const RemoteRequest& request = std::get<RemoteRequest>(read);
    Require(!arrived.retained, "a retained command is never taken");
    Require(
        arrived.expirySeconds && *arrived.expirySeconds >= 1 && std::chrono::seconds(*arrived.expirySeconds) <= kMaxAge,
        "a taken command came with an expiry within the max age");
    Require(payload.size() <= kLongestCommand, "a taken command is no larger than the largest");
    Require(IsCommandId(request.commandId), "a taken command's id is good");
    Require(request.operatorName == arrived.operatorName, "a taken command names the operator of its topic");
    Require(InRange(request), "a taken command's value is in its setting's range");

    ArrivedCommand again = arrived;
    again.payload = CommandMessage(request.commandId, request.setting, request.value, arrived.arrived);
    const auto reread = ReadCommand(again, kMaxAge);
    Require(std::holds_alternative<RemoteRequest>(reread) && std::get<RemoteRequest>(reread) == request,
            "a taken command written again reads back as the same request");
    return 0;
}
