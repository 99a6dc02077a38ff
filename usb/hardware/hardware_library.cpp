// The real module's library side of its four entries: the protocol checks
// each call's arguments and makes its request, which the request queue
// carries out on the module found on the USB, so the caller never waits on
// the USB.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "usb/hardware/request_queue.h"
#include "usb/hardware/usb_module.h"
#include "usb/protocol/entry_host.h"

namespace kestrane::usb::hardware {
namespace {

using protocol::ControlRequest;
using protocol::Ending;
using protocol::Exchange;
using protocol::Request;
using protocol::TransferOutcome;

// The protocol on libusb, as the queue's worker calls it.
class ModuleOnUsb final : public SynchronousModule {
public:
    explicit ModuleOnUsb(Settings settings) : module_(std::move(settings)), protocol_(module_) {}

    std::int32_t Send(std::uint8_t data) override { return protocol_.DoRS232Send(data); }
    std::int32_t EepromWrite(std::uint16_t address, std::uint8_t data) override {
        return protocol_.DoEEPROMWrite(address, data);
    }
    std::int32_t EepromRead(std::uint16_t address, std::uint8_t& data) override {
        return protocol_.DoEEPROMRead(address, &data);
    }
    std::int32_t GetInDataPort(std::uint8_t& data) override { return protocol_.DoGetInDataPort(&data); }
    std::uint64_t OpenCount() override { return module_.OpenCount(); }

private:
    UsbModule module_;
    protocol::ModuleProtocol protocol_;
};

// Takes the request the protocol made of one call, its arguments checked, to
// the queue instead of the USB; the queue's result is the entry's.
class QueueHandOff final : public protocol::Transport {
public:
    explicit QueueHandOff(RequestQueue& queue) : queue_(queue) {}

    TransferOutcome ControlIn(const ControlRequest& request, std::span<std::uint8_t> answer) override {
        const std::optional<Exchange> exchange = protocol::Decode(request);
        std::uint8_t byte = 0;
        result_ = exchange ? Queue(*exchange, byte) : AVR309_INTERNAL_FAILURE;
        // Any ending but an answer keeps the protocol from writing the
        // caller's byte.
        if (*result_ != AVR309_DONE || answer.empty()) return {Ending::kInternalFailure, 0};
        answer[0] = byte;
        return {Ending::kAnswered, answer.size()};
    }

    // Empty when the protocol refused the call before making a request.
    std::optional<std::int32_t> Result() const { return result_; }

private:
    std::int32_t Queue(const Exchange& exchange, std::uint8_t& byte) {
        switch (exchange.request) {
            case Request::kSerialSend:
                return queue_.Send(exchange.data);
            case Request::kEepromWrite:
                return queue_.EepromWrite(exchange.address, exchange.data);
            case Request::kEepromRead:
                return queue_.EepromRead(exchange.address, byte);
            case Request::kInPort:
                return queue_.GetInDataPort(byte);
            default:
                return AVR309_INTERNAL_FAILURE;  // no entry of this library makes it
        }
    }

    RequestQueue& queue_;
    std::optional<std::int32_t> result_;
};

// A read waits as long as one exchange may last.
RequestQueue MakeQueue() {
    Settings settings = Settings::FromEnvironment();
    RequestQueueSettings queueSettings;
    queueSettings.readWait = settings.transferTimeout + settings.cancelGrace;
    return RequestQueue(std::make_shared<ModuleOnUsb>(std::move(settings)), std::move(queueSettings));
}

RequestQueue& Queue() {
    // Made at the first call, so AVR309_DEVICE is read then. The library is
    // never unmapped (linked -z nodelete), so the queue is destroyed as the
    // process ends, carrying out what is still queued, and a worker it gives
    // up on never runs code that is gone.
    static RequestQueue queue = MakeQueue();
    return queue;
}

}  // namespace
}  // namespace kestrane::usb::hardware

namespace kestrane::usb::protocol {

std::int32_t RunEntry(const EntryCall&, EntryAction action) noexcept {
    try {
        hardware::QueueHandOff handOff(hardware::Queue());
        ModuleProtocol checked(handOff);
        const std::int32_t refused = action(checked);
        return handOff.Result().value_or(refused);
    } catch (...) {
        return AVR309_INTERNAL_FAILURE;
    }
}

}  // namespace kestrane::usb::protocol
