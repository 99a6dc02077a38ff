#pragma once

// The interface module's protocol: each entry of the host library is one
// vendor request on endpoint 0, and the request's ending is the entry's
// result. Both ends use the table below: the host side (ModuleProtocol)
// encodes, the emulated device decodes. Whatever carries a request on the
// host side keeps it in its wire form and reads what it names through
// RequestIs, AddressOf and DataOf.

#include <chrono>
#include <cstdint>
#include <optional>

#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/transport.h"

namespace kestrane::usb::protocol {

inline constexpr std::uint16_t kVendorId = 0x03EB;
inline constexpr std::uint16_t kProductId = 0x21FF;
inline constexpr std::uint16_t kVariantProductId = 0x21FE;

inline constexpr std::uint16_t kEepromSize = 512;

// How long the host waits for the module's answer to a request.
inline constexpr std::chrono::milliseconds kTransferTimeout{50};

// IN, vendor, device recipient: every request of the module.
inline constexpr std::uint8_t kVendorIn = 0xC0;

// The module's requests; 7 to 10 are the real module's, the rest are our
// emulated module's own.
enum class Request : std::uint8_t {
    kInPort = 7,
    kEepromRead = 8,
    kEepromWrite = 9,
    kSerialSend = 10,
    kInfraCode = 11,
    kSetPortDirection = 12,
    kGetPortDirection = 13,
    kSetOutPort = 14,
    kGetOutPort = 15,
};

// Where a request carries its address and its data byte.
enum class Field : std::uint8_t { kNone, kValue, kIndex };

struct RequestForm {
    Request request;
    Field address;
    Field data;
    std::uint16_t length;  // wLength: the size of the module's answer
    std::uint16_t needed;  // bytes without which the answer is short
};

inline constexpr RequestForm kRequestForms[] = {
    {Request::kInPort, Field::kNone, Field::kNone, 3, 1},
    {Request::kEepromRead, Field::kValue, Field::kNone, 1, 1},
    // The status byte that comes back is not given a meaning.
    {Request::kEepromWrite, Field::kValue, Field::kIndex, 1, 0},
    {Request::kSerialSend, Field::kNone, Field::kValue, 1, 0},
    {Request::kInfraCode, Field::kNone, Field::kNone, 1, 1},
    {Request::kSetPortDirection, Field::kNone, Field::kValue, 1, 0},
    {Request::kGetPortDirection, Field::kNone, Field::kNone, 1, 1},
    {Request::kSetOutPort, Field::kNone, Field::kValue, 1, 0},
    {Request::kGetOutPort, Field::kNone, Field::kNone, 1, 1},
};

// One request with its arguments, before encoding or after decoding.
struct Exchange {
    Request request = Request::kInPort;
    std::uint16_t address = 0;
    std::uint8_t data = 0;
};

const RequestForm& FormOf(Request request);
ControlRequest Encode(const Exchange& exchange);
// nullopt when the request is not one of the module's.
std::optional<Exchange> Decode(const ControlRequest& request);

// Whether the request on the wire is this one of the module's.
bool RequestIs(const ControlRequest& request, Request which);
// What a request of the module carries where its form puts it: the EEPROM
// address, the data byte; 0 where the form has none.
std::uint16_t AddressOf(const ControlRequest& request);
std::uint8_t DataOf(const ControlRequest& request);
// The entry's result for a request of the module that ended so.
std::int32_t ResultOf(const ControlRequest& request, const TransferOutcome& outcome);

// The entries on a transport: arguments are checked before anything goes
// out, and a byte for the caller is written only when the result is done.
// DoGetInDataPort gives AVR309_NOT_PRESENT for every ending but a valid
// answer (the link check); the other entries tell the endings apart.
class ModuleProtocol {
public:
    explicit ModuleProtocol(Transport& transport) : transport_(transport) {}

    std::int32_t DoRS232Send(std::uint8_t data);
    std::int32_t DoEEPROMWrite(std::uint16_t address, std::uint8_t data);
    std::int32_t DoEEPROMRead(std::uint16_t address, std::uint8_t* data);
    std::int32_t DoGetInDataPort(std::uint8_t* data);
    std::int32_t DoGetInfraCode(std::uint8_t* code);
    std::int32_t DoSetDataPortDirection(std::uint8_t directions);
    std::int32_t DoGetDataPortDirection(std::uint8_t* directions);
    std::int32_t DoSetOutDataPort(std::uint8_t data);
    std::int32_t DoGetOutDataPort(std::uint8_t* data);

private:
    std::int32_t Ask(const Exchange& exchange, std::uint8_t* into);
    std::int32_t Read(Request request, std::uint8_t* into);

    Transport& transport_;
};

}  // namespace kestrane::usb::protocol
