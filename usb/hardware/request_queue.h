#pragma once

// Stands between the library's one protocol and the synchronous module, so
// the caller's thread never waits on the USB. The queue is the protocol's
// transport: it takes each request as the protocol encoded it and carries
// that same request to the module. Sends and EEPROM writes are queued, the
// link poll answers from what the last exchange showed, and EEPROM reads come
// from a mirror kept in step with the queued writes. One worker thread of the
// queue's own carries every request out, in the order the caller made them;
// it alone calls the module.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "usb/hardware/synchronous_module.h"
#include "usb/hardware/time_bounds.h"
#include "usb/protocol/transport.h"

namespace kestrane::usb::hardware {

struct RequestQueueSettings {
    // How long a read the mirror cannot answer, and the first poll, wait for
    // their own exchange once it has started.
    std::chrono::milliseconds readWait = kExchangeBound;
    // How long such a read waits in all. A read that gives up leaves the
    // caller's byte as it was, which the caller then takes for the EEPROM's;
    // so a module that answers, however late, is waited for through a short
    // queue.
    std::chrono::milliseconds readLimit = kReadLimit;
    std::chrono::milliseconds closeBudget = kCloseBudget;
    // Receives each warning line (without the newline), from the worker or
    // the destroying thread, with the queue's lock held (so it must not call
    // the queue); "libAVR309: ..." on stderr when empty.
    std::function<void(const std::string&)> warn;
};

class RequestQueue final : public protocol::Transport {
public:
    explicit RequestQueue(std::shared_ptr<SynchronousModule> module, RequestQueueSettings settings = {});
    // Takes no more requests, lets the worker carry out what is queued within
    // closeBudget, and warns naming what could not be sent by then.
    ~RequestQueue() override;
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // The four requests of the panel's entries, their arguments checked by
    // the protocol (an EEPROM address is below protocol::kEepromSize):
    // - a send or an EEPROM write is queued and answered at once; no device
    //   while the module is silent, and nothing is queued;
    // - an EEPROM read is answered from the mirror at once, else carried out
    //   in order and waited for, readWait from the start of its own exchange
    //   and readLimit in all (timed out when not done by then);
    // - a port read tells what the last exchanges showed (no device while
    //   silent, when the last exchange failed, or when the last port read got
    //   no valid answer) and queues a fresh port read unless one is waiting.
    // Any other request fails inside.
    protocol::TransferOutcome ControlIn(const protocol::ControlRequest& request,
                                        std::span<std::uint8_t> answer) override;

private:
    struct State;

    protocol::TransferOutcome Queue(const protocol::ControlRequest& request, std::span<std::uint8_t> answer);
    protocol::TransferOutcome EepromRead(const protocol::ControlRequest& request, std::span<std::uint8_t> answer);
    protocol::TransferOutcome PortRead(const protocol::ControlRequest& request, std::span<std::uint8_t> answer);

    // Shared with the worker, which outlives the queue when a call into the
    // module never returns.
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace kestrane::usb::hardware
