/*
 * Carries control requests to a USB module through libusb's asynchronous transfers, opening the
 * device on demand and keeping it open between calls. ControlIn goes through Open, which picks a
 * device on a freshly started context, and then Transfer, which submits one request and handles
 * events until its callback or a deadline. An answer or a stall leaves the handle open; a submit
 * failure, timeout, lost device or wire error drops it, so the next call opens anew. A transfer
 * still pending at the deadline moves to setAside_ with its handle and context, and later calls
 * and the destructor settle it. Outside construction and destruction, the private methods rely on
 * their caller holding mutex_.
 */
#include "usb/hardware/usb_module.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "usb/hardware/time_bounds.h"
#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::hardware {
namespace {

using Clock = std::chrono::steady_clock;
using protocol::Ending;
using protocol::TransferOutcome;

// Events are handled in slices, so the deadline is looked at often even
// where the descriptor is always ready.
constexpr std::chrono::milliseconds kEventSlice{5};

bool IsModule(std::uint16_t vendor, std::uint16_t product) {
    return vendor == protocol::kVendorId && (product == protocol::kProductId || product == protocol::kVariantProductId);
}

// Runs inside libusb's event handling however the transfer ended; it only raises the flag, and
// Transfer reads the status afterwards. The flag lives in the InFlight, which therefore has to
// stay at its address until this has run.
void LIBUSB_CALL TransferFinished(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

// Handles the context's events, at least once, until completed is set or the
// deadline passes.
void HandleEventsUntil(libusb_context* context, int& completed, Clock::time_point deadline) {
    while (completed == 0) {
        // Clamped at zero, so a deadline already past still gives one pass that does not block.
        // SettleSetAside with a bound of 0 depends on that pass.
        const auto left = std::max(std::chrono::microseconds{0},
                                   std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
        const auto slice = std::min<std::chrono::microseconds>(left, kEventSlice);
        // The seconds can stay 0 because a slice is at most 5 ms, or 5000 microseconds, well under
        // one second.
        timeval wait{0, static_cast<suseconds_t>(slice.count())};
        const int handled = libusb_handle_events_timeout_completed(context, &wait, &completed);
        // An interrupted wait is simply repeated. Any other error ends the loop with completed
        // possibly still 0, so callers must look at the flag and not assume the transfer is over.
        if (handled != LIBUSB_SUCCESS && handled != LIBUSB_ERROR_INTERRUPTED) return;
        // left was measured before the events were handled, so the last pass is the one that
        // started with nothing left. With 12 ms to go and no events, the waits are about 5, 5, 2
        // and 0 ms.
        if (left.count() == 0) return;
    }
}

// The 1 also drops the list's reference on each device. An opened handle keeps its own reference,
// so the device outlives the list, but an unopened one may not.
struct DeviceListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};

// device is borrowed from the libusb list, so a Candidate is usable only while that list is alive.
struct Candidate {
    libusb_device* device;
    DeviceAddress address;
    std::uint16_t product;
};

// The modules on the bus, ordered by bus and device number.
std::vector<Candidate> Candidates(libusb_device** list, ssize_t count) {
    std::vector<Candidate> found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is passed over, so one bad device does not hide
        // the others.
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
        if (!IsModule(descriptor.idVendor, descriptor.idProduct)) continue;
        found.push_back(
            {list[i], {libusb_get_bus_number(list[i]), libusb_get_device_address(list[i])}, descriptor.idProduct});
    }
    // Sorting makes the choice without a pinned address repeatable: numbers are compared, bus
    // first, so 1:5 comes before 1:12, and 1:12 before 2:1.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.address < b.address; });
    return found;
}

std::string AddressText(const DeviceAddress& address) {
    return "bus " + std::to_string(address.bus) + " device " + std::to_string(address.device);
}

}  // namespace

// One control transfer and the buffer libusb reads and writes until its
// callback; once set aside, also the handle and context it was made on.
struct UsbModule::InFlight {
    // libusb wants the 8-byte setup packet and the data in one buffer, so 8 bytes remain for the
    // answer; Transfer checks the length against that.
    std::array<unsigned char, LIBUSB_CONTROL_SETUP_SIZE + 8> buffer{};
    int completed = 0;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    // Both stay null while the UsbModule owns the handle and context. Only SetAside fills them in,
    // so an ordinary transfer's destructor leaves the open module alone.
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;

    InFlight() = default;
    // The submitted transfer points at buffer and completed inside this object, so a copy would
    // not be the one libusb writes to.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    // Called back or not, everything is let go: a transfer that never called
    // back leaves libusb its own buffers, which only the callback frees.
    ~InFlight() {
        // The handle goes before the context, since libusb needs a context's devices closed before
        // it exits.
        if (handle != nullptr) libusb_close(handle);
        if (transfer != nullptr) libusb_free_transfer(transfer);
        if (context != nullptr) libusb_exit(context);
    }
};

std::optional<DeviceAddress> ParseDeviceAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view part) -> std::optional<int> {
        // Three characters allow leading zeros as in 001, while 0001 is refused.
        if (part.empty() || part.size() > 3) return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars accepts a minus sign and stops at the first non-digit, hence both the range
        // and the end check: -5 fails the range, and the 5:2 left over from 1:5:2 fails the end.
        if (error != std::errc{} || end != part.data() + part.size() || value < 1 || value > 255) return std::nullopt;
        return value;
    };
    const auto bus = number(text.substr(0, colon));
    const auto device = number(text.substr(colon + 1));
    if (!bus || !device) return std::nullopt;
    return DeviceAddress{*bus, *device};
}

// A variable that is set but empty still counts as set; it does not parse, so Open then refuses to
// use any module.
Settings Settings::FromEnvironment() {
    Settings settings;
    if (const char* value = std::getenv(kDeviceVariable)) settings.deviceVariable = value;
    return settings;
}

UsbModule::UsbModule(Settings settings) : settings_(std::move(settings)) {
    if (!settings_.warn) {
        settings_.warn = [](const std::string& line) { std::fprintf(stderr, "libAVR309: %s\n", line.c_str()); };
    }
    // A malformed address does not throw here. It is remembered, and Open fails on it instead of
    // falling back to the first module found.
    if (settings_.deviceVariable) {
        pinned_ = ParseDeviceAddress(*settings_.deviceVariable);
        variableValid_ = pinned_.has_value();
    }
}

// Transfers set aside have contexts of their own, so the current one can exit first. They then
// share one 20 ms wait, and clear() lets go of those that still have not called back.
UsbModule::~UsbModule() {
    Close();
    if (context_ != nullptr) libusb_exit(context_);
    SettleSetAside(kCancelGrace);
    setAside_.clear();
}

// The flag is not reset, so each kind of warning appears once per UsbModule, even though a failing
// Open is repeated on each call.
void UsbModule::WarnOnce(bool& warned, const std::string& line) {
    if (warned) return;
    warned = true;
    settings_.warn(line);
}

void UsbModule::Close() {
    if (handle_ != nullptr) libusb_close(handle_);
    Forget();
}

// Drops the handle without closing it, which SetAside needs because the handle then belongs to the
// pending transfer.
void UsbModule::Forget() {
    handle_ = nullptr;
    openAddress_.reset();
    openProduct_.reset();
}

// The handle and context go with the transfer, and the next call opens the
// module on a fresh context.
void UsbModule::SetAside(std::unique_ptr<InFlight> transfer) {
    // This only asks for the cancel; the callback still has to arrive through event handling on
    // this same context, which SettleSetAside does later.
    libusb_cancel_transfer(transfer->transfer);
    transfer->handle = handle_;
    transfer->context = context_;
    context_ = nullptr;
    Forget();
    setAside_.push_back(std::move(transfer));
}

// Gives each transfer set aside until the bound to call back (the kernel
// completes a vanished device's transfers once it has seen it go), and lets
// go of those that did.
void UsbModule::SettleSetAside(std::chrono::milliseconds bound) {
    // One deadline is shared by the whole list, so several stuck transfers do not multiply the
    // wait.
    const Clock::time_point deadline = Clock::now() + bound;
    for (const auto& transfer : setAside_) HandleEventsUntil(transfer->context, transfer->completed, deadline);
    // Erasing destroys the InFlight, which closes its handle and exits its context.
    std::erase_if(setAside_, [](const auto& transfer) { return transfer->completed != 0; });
}

// A fresh context scans the bus as it is now, so a module plugged in since
// the last look is seen without waiting for libusb's hotplug thread.
bool UsbModule::RestartContext() {
    Close();
    if (context_ != nullptr) libusb_exit(context_);
    context_ = nullptr;
    const int started = libusb_init(&context_);
    if (started != LIBUSB_SUCCESS) {
        // Left null so that neither the next restart nor the destructor exits a context that never
        // started.
        context_ = nullptr;
        WarnOnce(warnedLibusb_, std::string("cannot start libusb: ") + libusb_error_name(started));
        return false;
    }
    return true;
}

bool UsbModule::Open() {
    // A held handle is taken as good without asking the device; ControlIn deals with one that has
    // gone stale.
    if (handle_ != nullptr) return true;
    if (!variableValid_) {
        WarnOnce(warnedVariable_, std::string(kDeviceVariable) + "='" + *settings_.deviceVariable +
                                      "' is not BUS:DEVICE (decimal, e.g. 1:5); no module is used");
        return false;
    }
    if (!RestartContext()) return false;

    libusb_device** raw = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &raw);
    if (count < 0) return false;
    const std::unique_ptr<libusb_device*, DeviceListDeleter> list(raw);
    const std::vector<Candidate> candidates = Candidates(raw, count);
    // With a pinned address only an exact match will do; without one the lowest address wins.
    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [this](const Candidate& candidate) {
        return !pinned_ || candidate.address == *pinned_;
    });
    if (chosen == candidates.end()) return false;

    const int opened = libusb_open(chosen->device, &handle_);
    if (opened == LIBUSB_ERROR_ACCESS) {
        handle_ = nullptr;
        WarnOnce(warnedAccess_, "found module at " + AddressText(chosen->address) +
                                    " but cannot open it: permission denied; install the udev rule "
                                    "60-avr309.rules (see README, Real module)");
        return false;
    }
    if (opened != LIBUSB_SUCCESS) {
        // A non-null handle_ means open to the other methods, so a failed open must leave it null.
        handle_ = nullptr;
        return false;
    }
    openAddress_ = chosen->address;
    openProduct_ = chosen->product;
    ++openCount_;
    return true;
}

// Needs handle_ open. A request too long for the buffer, or a failed allocation, returns before
// anything is submitted.
UsbModule::Outcome UsbModule::Transfer(const protocol::ControlRequest& request, std::span<std::uint8_t> answer) {
    Outcome outcome;
    auto flight = std::make_unique<InFlight>();
    if (request.length > flight->buffer.size() - LIBUSB_CONTROL_SETUP_SIZE) return outcome;
    libusb_fill_control_setup(flight->buffer.data(), request.requestType, request.request, request.value, request.index,
                              request.length);
    libusb_transfer* transfer = flight->transfer;
    if (transfer == nullptr) return outcome;
    // The pointers lead into the heap object, so they stay valid when SetAside moves the
    // unique_ptr.
    libusb_fill_control_transfer(transfer, handle_, flight->buffer.data(), &TransferFinished, &flight->completed,
                                 static_cast<unsigned>(protocol::kTransferTimeout.count()));
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted != LIBUSB_SUCCESS) {
        outcome.failedAtSubmit = true;
        outcome.transfer.ending = submitted == LIBUSB_ERROR_NO_DEVICE ? Ending::kNoDevice : Ending::kWireError;
        Close();
        return outcome;
    }

    // libusb cancels the transfer at its timeout; the deadline only matters
    // when that cancel cannot finish (the device vanished under it).
    HandleEventsUntil(context_, flight->completed, Clock::now() + kExchangeBound);
    if (flight->completed == 0) {
        SetAside(std::move(flight));
        outcome.transfer.ending = Ending::kTimedOut;
        return outcome;
    }

    switch (transfer->status) {
        case LIBUSB_TRANSFER_COMPLETED: {
            // actual_length counts data bytes without the setup packet; the smaller of it and the
            // caller's span is copied, so a long answer is cut.
            const std::size_t received =
                std::min<std::size_t>(static_cast<std::size_t>(transfer->actual_length), answer.size());
            std::copy_n(libusb_control_transfer_get_data(transfer), received, answer.begin());
            outcome.transfer = {Ending::kAnswered, received};
            break;
        }
        // A stall on endpoint 0 is cleared by the next setup packet, so the handle stays open.
        case LIBUSB_TRANSFER_STALL: outcome.transfer.ending = Ending::kStalled; break;
        case LIBUSB_TRANSFER_TIMED_OUT:
        case LIBUSB_TRANSFER_CANCELLED:
            outcome.transfer.ending = Ending::kTimedOut;
            Close();
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            outcome.transfer.ending = Ending::kNoDevice;
            Close();
            break;
        default:
            outcome.transfer.ending = Ending::kWireError;
            Close();
            break;
    }
    return outcome;
}

TransferOutcome UsbModule::ControlIn(const protocol::ControlRequest& request, std::span<std::uint8_t> answer) {
    const std::lock_guard lock(mutex_);
    SettleSetAside(std::chrono::milliseconds{0});
    // Read before Open, which would set handle_ and hide whether the handle is an old one.
    const bool held = handle_ != nullptr;
    if (!Open()) return {Ending::kNoDevice, 0};
    Outcome outcome = Transfer(request, answer);
    // The handle held was for a device since unplugged: nothing went out,
    // so asking the module found now is safe (a replug between two calls).
    if (held && outcome.failedAtSubmit && outcome.transfer.ending == Ending::kNoDevice) {
        // Transfer has already closed the stale handle, so this scans the bus again. The second
        // outcome is final, which limits a call to one retry.
        if (!Open()) return {Ending::kNoDevice, 0};
        outcome = Transfer(request, answer);
    }
    return outcome.transfer;
}

// The pinned address is not applied here. Restarting the context closes the module held, so the
// next ControlIn opens it again and raises OpenCount; the probes below do not count.
std::vector<FoundModule> UsbModule::List() {
    const std::lock_guard lock(mutex_);
    std::vector<FoundModule> found;
    SettleSetAside(std::chrono::milliseconds{0});
    if (!RestartContext()) return found;
    libusb_device** raw = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &raw);
    if (count < 0) return found;
    const std::unique_ptr<libusb_device*, DeviceListDeleter> list(raw);
    for (const Candidate& candidate : Candidates(raw, count)) {
        FoundModule module{candidate.address, candidate.product, Access::kOpenable, {}};
        libusb_device_handle* probe = nullptr;
        const int opened = libusb_open(candidate.device, &probe);
        if (opened == LIBUSB_SUCCESS) {
            libusb_close(probe);
        } else {
            module.access = opened == LIBUSB_ERROR_ACCESS ? Access::kPermissionDenied : Access::kFailed;
            module.problem = libusb_error_name(opened);
        }
        found.push_back(std::move(module));
    }
    return found;
}

// Waits for an exchange in progress, since ControlIn holds the mutex throughout. Empty again once
// the handle has been dropped.
std::optional<DeviceAddress> UsbModule::OpenAddress() const {
    const std::lock_guard lock(mutex_);
    return openAddress_;
}

std::optional<std::uint16_t> UsbModule::OpenProduct() const {
    const std::lock_guard lock(mutex_);
    return openProduct_;
}

std::uint64_t UsbModule::OpenCount() const {
    const std::lock_guard lock(mutex_);
    return openCount_;
}

}  // namespace kestrane::usb::hardware
