/*
 * Turns each entry of the host library into one vendor request, and the way that request ended
 * into the entry's result code. Pointers and EEPROM addresses are checked first; Ask then encodes
 * the exchange by its row in kRequestForms, sends it through the transport and maps the ending.
 * The free functions read the same table from the wire side, so encoding and decoding agree as
 * long as both go through it. ModuleProtocol holds nothing but a reference to the transport, which
 * must outlive it.
 */
#include "usb/protocol/module_protocol.h"

#include <array>
#include <stdexcept>

namespace kestrane::usb::protocol {
namespace {

bool AddressInRange(std::uint16_t address) { return address < kEepromSize; }

// kNone matches neither line, so the number is dropped and the request is left as it was.
void Put(Field field, std::uint16_t number, ControlRequest& request) {
    if (field == Field::kValue) request.value = number;
    if (field == Field::kIndex) request.index = number;
}

std::uint16_t Take(Field field, const ControlRequest& request) {
    if (field == Field::kValue) return request.value;
    if (field == Field::kIndex) return request.index;
    return 0;
}

// The form of a request on the wire; nullptr when it is not one of the module's.
const RequestForm* FormOnWire(const ControlRequest& request) {
    for (const RequestForm& form : kRequestForms) {
        if (RequestIs(request, form.request)) return &form;
    }
    return nullptr;
}

// The entry's result for a request that ended so.
std::int32_t ResultOf(const TransferOutcome& outcome, const RequestForm& form) {
    switch (outcome.ending) {
        // Compared with needed, not length: the port poll asks for 3 bytes but is done with 1, and
        // a write needs 0, so even an empty answer is done.
        case Ending::kAnswered: return outcome.received < form.needed ? AVR309_REFUSED : AVR309_DONE;
        case Ending::kStalled: return AVR309_REFUSED;
        case Ending::kNoDevice:
        case Ending::kTimedOut: return AVR309_NOT_PRESENT;
        case Ending::kWireError: return AVR309_TRANSFER_FAILED;
        case Ending::kInternalFailure: break;
    }
    return AVR309_INTERNAL_FAILURE;
}

}  // namespace

// A Request value without a row in kRequestForms throws, so a new request needs its row before an
// entry can use it.
const RequestForm& FormOf(Request request) {
    for (const RequestForm& form : kRequestForms) {
        if (form.request == request) return form;
    }
    throw std::logic_error("a request without its form");
}

bool RequestIs(const ControlRequest& request, Request which) {
    // The number alone is not enough: USB's standard GET_CONFIGURATION is also request 8, but with
    // type 0x80 instead of 0xC0.
    return request.requestType == kVendorIn && request.request == static_cast<std::uint8_t>(which);
}

std::uint16_t AddressOf(const ControlRequest& request) {
    const RequestForm* form = FormOnWire(request);
    return form != nullptr ? Take(form->address, request) : std::uint16_t{0};
}

std::uint8_t DataOf(const ControlRequest& request) {
    const RequestForm* form = FormOnWire(request);
    // The wire field has 16 bits and only the low byte is kept: 0x0141 gives 0x41.
    return form != nullptr ? static_cast<std::uint8_t>(Take(form->data, request)) : std::uint8_t{0};
}

std::int32_t ResultOf(const ControlRequest& request, const TransferOutcome& outcome) {
    const RequestForm* form = FormOnWire(request);
    // A request that matches no row gives an internal failure whatever its ending was.
    return form != nullptr ? ResultOf(outcome, *form) : AVR309_INTERNAL_FAILURE;
}

// DoEEPROMWrite(300, 65) becomes request 9 with value 300, index 65 and length 1. The address is
// passed on unchecked, so the entries must check its range first.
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

// Only the type and number decide whether a request is known. The address is not range-checked, so
// a caller can get 512 or more back.
std::optional<Exchange> Decode(const ControlRequest& request) {
    const RequestForm* form = FormOnWire(request);
    if (form == nullptr) return std::nullopt;
    return Exchange{form->request, AddressOf(request), DataOf(request)};
}

std::int32_t ModuleProtocol::Ask(const Exchange& exchange, std::uint8_t* into) {
    const RequestForm& form = FormOf(exchange.request);
    // Room for the longest form, which is 3 bytes; first() below requires length to be at most 8,
    // so a longer form needs a larger array.
    std::array<std::uint8_t, 8> answer{};
    const ControlRequest request = Encode(exchange);
    const std::int32_t result = ResultOf(transport_.ControlIn(request, std::span(answer).first(form.length)), form);
    // Only the first byte reaches the caller; the other two of a port poll are dropped. Entries
    // that pass a pointer use forms that need at least 1 byte, so a done result means this byte
    // was received.
    if (result == AVR309_DONE && into != nullptr) *into = answer[0];
    return result;
}

// For requests that carry no arguments. The null check comes first because Ask takes a null
// pointer to mean that no byte is wanted.
std::int32_t ModuleProtocol::Read(Request request, std::uint8_t* into) {
    if (into == nullptr) return AVR309_BAD_ARGUMENT;
    return Ask({request, 0, 0}, into);
}

std::int32_t ModuleProtocol::DoRS232Send(std::uint8_t data) { return Ask({Request::kSerialSend, 0, data}, nullptr); }

std::int32_t ModuleProtocol::DoEEPROMWrite(std::uint16_t address, std::uint8_t data) {
    // Refused here because the 16-bit wire field would carry 512 and above to the module as they
    // are.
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
    // A null pointer keeps its own result, so a caller's mistake does not look like an absent
    // module.
    if (data == nullptr) return AVR309_BAD_ARGUMENT;
    try {
        return Ask({Request::kInPort, 0, 0}, data) == AVR309_DONE ? AVR309_DONE : AVR309_NOT_PRESENT;
    } catch (...) {
        // Exceptions from the transport stop here for the poll alone; the other entries let them
        // through to their caller.
        return AVR309_NOT_PRESENT;
    }
}

std::int32_t ModuleProtocol::DoGetInfraCode(std::uint8_t* code) { return Read(Request::kInfraCode, code); }

// Like the other entries that only send, this succeeds on any answer that is not a stall or a
// failure; the byte that comes back is ignored.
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
