#include "usb/protocol/module_protocol.h"

#include <array>
#include <stdexcept>

namespace kestrane::usb::protocol {
namespace {

bool AddressInRange(std::uint16_t address) { return address < kEepromSize; }

void Put(Field field, std::uint16_t number, ControlRequest& request) {
    if (field == Field::kValue) request.value = number;
    if (field == Field::kIndex) request.index = number;
}

std::uint16_t Take(Field field, const ControlRequest& request) {
    if (field == Field::kValue) return request.value;
    if (field == Field::kIndex) return request.index;
    return 0;
}

// The entry's result for a request that ended so.
std::int32_t ResultOf(const TransferOutcome& outcome, const RequestForm& form) {
    switch (outcome.ending) {
        case Ending::kAnswered:
            return outcome.received < form.needed ? AVR309_REFUSED : AVR309_DONE;
        case Ending::kStalled:
            return AVR309_REFUSED;
        case Ending::kNoDevice:
        case Ending::kTimedOut:
            return AVR309_NOT_PRESENT;
        case Ending::kWireError:
            return AVR309_TRANSFER_FAILED;
        case Ending::kInternalFailure:
            break;
    }
    return AVR309_INTERNAL_FAILURE;
}

}  // namespace

const RequestForm& FormOf(Request request) {
    for (const RequestForm& form : kRequestForms) {
        if (form.request == request) return form;
    }
    throw std::logic_error("a request without its form");
}

ControlRequest Encode(const Exchange& exchange) {
    const RequestForm& form = FormOf(exchange.request);
    ControlRequest request;
    request.requestType = kVendorIn;
    request.request = static_cast<std::uint8_t>(exchange.request);
    request.length = form.length;
    Put(form.address, exchange.address, request);
    Put(form.data, exchange.data, request);
    return request;
}

std::optional<Exchange> Decode(const ControlRequest& request) {
    if (request.requestType != kVendorIn) return std::nullopt;
    for (const RequestForm& form : kRequestForms) {
        if (static_cast<std::uint8_t>(form.request) != request.request) continue;
        Exchange exchange;
        exchange.request = form.request;
        exchange.address = Take(form.address, request);
        exchange.data = static_cast<std::uint8_t>(Take(form.data, request));
        return exchange;
    }
    return std::nullopt;
}

std::int32_t ModuleProtocol::Ask(const Exchange& exchange, std::uint8_t* into) {
    const RequestForm& form = FormOf(exchange.request);
    std::array<std::uint8_t, 8> answer{};
    const TransferOutcome outcome = transport_.ControlIn(Encode(exchange), std::span(answer).first(form.length));
    const std::int32_t result = ResultOf(outcome, form);
    if (result == AVR309_DONE && into != nullptr) *into = answer[0];
    return result;
}

std::int32_t ModuleProtocol::Read(Request request, std::uint8_t* into) {
    if (into == nullptr) return AVR309_BAD_ARGUMENT;
    return Ask({request, 0, 0}, into);
}

std::int32_t ModuleProtocol::DoRS232Send(std::uint8_t data) { return Ask({Request::kSerialSend, 0, data}, nullptr); }

std::int32_t ModuleProtocol::DoEEPROMWrite(std::uint16_t address, std::uint8_t data) {
    if (!AddressInRange(address)) return AVR309_BAD_ARGUMENT;
    return Ask({Request::kEepromWrite, address, data}, nullptr);
}

std::int32_t ModuleProtocol::DoEEPROMRead(std::uint16_t address, std::uint8_t* data) {
    if (data == nullptr || !AddressInRange(address)) return AVR309_BAD_ARGUMENT;
    return Ask({Request::kEepromRead, address, 0}, data);
}

// The poll is the panel's only link check, and 1 the only result it reads as
// "not answering": a module that cannot be used gives 1 whatever went wrong,
// or a module that stalls every request would show as answering.
std::int32_t ModuleProtocol::DoGetInDataPort(std::uint8_t* data) {
    if (data == nullptr) return AVR309_BAD_ARGUMENT;
    try {
        return Ask({Request::kInPort, 0, 0}, data) == AVR309_DONE ? AVR309_DONE : AVR309_NOT_PRESENT;
    } catch (...) {
        return AVR309_NOT_PRESENT;
    }
}

std::int32_t ModuleProtocol::DoGetInfraCode(std::uint8_t* code) { return Read(Request::kInfraCode, code); }

std::int32_t ModuleProtocol::DoSetDataPortDirection(std::uint8_t directions) {
    return Ask({Request::kSetPortDirection, 0, directions}, nullptr);
}

std::int32_t ModuleProtocol::DoGetDataPortDirection(std::uint8_t* directions) {
    return Read(Request::kGetPortDirection, directions);
}

std::int32_t ModuleProtocol::DoSetOutDataPort(std::uint8_t data) {
    return Ask({Request::kSetOutPort, 0, data}, nullptr);
}

std::int32_t ModuleProtocol::DoGetOutDataPort(std::uint8_t* data) { return Read(Request::kGetOutPort, data); }

}  // namespace kestrane::usb::protocol
