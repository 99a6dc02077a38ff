#pragma once

// Stands between the library's four entries and the synchronous module, so
// the caller's thread never waits on the USB: sends and EEPROM writes are
// queued, the link poll answers from what the last exchange showed, and
// EEPROM reads come from a mirror kept in step with the queued writes. One
// worker thread of the queue's own carries every request out, in the order
// the caller made them; it alone calls the module.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "usb/protocol/avr309_entries.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware {

// The module's exchanges, each finished when it returns the entry's result
// (AVR309_DONE, ...). Only the queue's worker thread calls these.
class SynchronousModule {
public:
    virtual ~SynchronousModule() = default;

    virtual std::int32_t Send(std::uint8_t data) = 0;
    virtual std::int32_t EepromWrite(std::uint16_t address, std::uint8_t data) = 0;
    // data is written only on AVR309_DONE.
    virtual std::int32_t EepromRead(std::uint16_t address, std::uint8_t& data) = 0;
    virtual std::int32_t GetInDataPort(std::uint8_t& data) = 0;
    // How many times the module has been opened; any change seen after an
    // exchange means a device opened anew, whose EEPROM is not the mirror's.
    virtual std::uint64_t OpenCount() = 0;
};

struct QueuedRequest {
    enum class Kind { kSend, kEepromWrite, kEepromRead, kPortRead };
    Kind kind = Kind::kSend;
    std::uint16_t address = 0;
    std::uint8_t data = 0;

    bool operator==(const QueuedRequest&) const = default;
};

struct RequestQueueSettings {
    // How long a read the mirror cannot answer, and the first poll, wait for
    // their own exchange once it has started: one exchange's bound.
    std::chrono::milliseconds readWait{70};
    // How long such a read waits in all, the requests queued before it
    // included. A read that gives up leaves the caller's byte as it was,
    // which the caller then takes for the EEPROM's; so a module that answers,
    // however late, is waited for through a short queue.
    std::chrono::milliseconds readLimit{500};
    // How long closing lets the worker carry out what is queued.
    std::chrono::milliseconds closeBudget{500};
    // Receives each warning line (without the newline), from the worker or
    // the destroying thread, with the queue's lock held (so it must not call
    // the queue); "libAVR309: ..." on stderr when empty.
    std::function<void(const std::string&)> warn;
};

// Sends and EEPROM writes dropped unsent because the module fell silent.
struct DroppedRequests {
    static constexpr std::size_t kKept = 64;
    std::uint64_t count = 0;
    std::vector<QueuedRequest> latest;  // the last kKept of them, oldest first
};

class RequestQueue {
public:
    RequestQueue(std::shared_ptr<SynchronousModule> module, RequestQueueSettings settings);
    // Takes no more calls, lets the worker carry out what is queued within
    // closeBudget, and warns naming what could not be sent by then.
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Arguments are the protocol's to check before they come here: an EEPROM
    // address is below protocol::kEepromSize.

    // Queued; AVR309_DONE at once, or AVR309_NOT_PRESENT at once while the
    // module is silent.
    std::int32_t Send(std::uint8_t data);
    std::int32_t EepromWrite(std::uint16_t address, std::uint8_t data);
    // From the mirror at once, else carried out in order and waited for:
    // readWait from the start of its own exchange, readLimit in all
    // (AVR309_NOT_PRESENT when not done by then).
    std::int32_t EepromRead(std::uint16_t address, std::uint8_t& data);
    // What the last exchanges showed: AVR309_NOT_PRESENT while silent, when
    // the last exchange failed, or when the last port read got no valid
    // answer; and queues a fresh port read unless one is waiting already.
    std::int32_t GetInDataPort(std::uint8_t& data);

    DroppedRequests Dropped() const;

private:
    struct State;

    // Shared with the worker, which outlives the queue when a call into the
    // module never returns.
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace kestrane::usb::hardware
