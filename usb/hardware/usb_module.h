#pragma once

// The real interface module on libusb-1.0, as the protocol's transport:
// finds it, keeps it open between calls, and carries one control request
// per call within its time bound.

#include <compare>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "usb/hardware/synchronous_module.h"
#include "usb/protocol/transport.h"

struct libusb_context;
struct libusb_device_handle;

namespace kestrane::usb::hardware {

// Names the module to use instead of the first one found.
inline constexpr const char* kDeviceVariable = "AVR309_DEVICE";

struct DeviceAddress {
    int bus = 0;
    int device = 0;
    auto operator<=>(const DeviceAddress&) const = default;
};

// "BUS:DEVICE", both decimal in 1..255 (leading zeros allowed: 001:005).
std::optional<DeviceAddress> ParseDeviceAddress(std::string_view text);

enum class Access { kOpenable, kPermissionDenied, kFailed };

struct FoundModule {
    DeviceAddress address;
    std::uint16_t product = 0;
    Access access = Access::kFailed;
    std::string problem;  // libusb's name of the error when not openable
};

// Each transfer's timeout and its cancel grace are the ones of time_bounds.h.
struct Settings {
    // The value of AVR309_DEVICE; empty optional when it is not set.
    std::optional<std::string> deviceVariable;
    // Receives each warning line (without the newline); stderr when empty.
    std::function<void(const std::string&)> warn;

    static Settings FromEnvironment();
};

class UsbModule final : public SynchronousModule {
public:
    explicit UsbModule(Settings settings);
    ~UsbModule() override;
    UsbModule(const UsbModule&) = delete;
    UsbModule& operator=(const UsbModule&) = delete;

    // Opens the module first if needed, and once more when the handle held
    // turns out to belong to a device that is gone.
    protocol::TransferOutcome ControlIn(const protocol::ControlRequest& request,
                                        std::span<std::uint8_t> answer) override;

    // Every module attached, in the order the choice follows (bus, then
    // device number), each tried for opening. Closes the module held.
    std::vector<FoundModule> List();

    // The module held open, if any.
    std::optional<DeviceAddress> OpenAddress() const;
    std::optional<std::uint16_t> OpenProduct() const;
    // How many times a module has been opened: a change means the device
    // now held may not be the one before.
    std::uint64_t OpenCount() const override;

private:
    struct Outcome {
        protocol::TransferOutcome transfer;
        bool failedAtSubmit = false;
    };

    struct InFlight;

    bool Open();
    Outcome Transfer(const protocol::ControlRequest& request, std::span<std::uint8_t> answer);
    bool RestartContext();
    void Close();
    void Forget();
    void SetAside(std::unique_ptr<InFlight> transfer);
    void SettleSetAside(std::chrono::milliseconds bound);
    void WarnOnce(bool& warned, const std::string& line);

    Settings settings_;
    std::optional<DeviceAddress> pinned_;
    bool variableValid_ = true;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    // Transfers that had not called back by their deadline, each with the
    // handle and context it was made on: libusb frees a transfer's own
    // buffers only in its callback, so neither is closed before it.
    std::vector<std::unique_ptr<InFlight>> setAside_;
    std::optional<DeviceAddress> openAddress_;
    std::optional<std::uint16_t> openProduct_;
    std::uint64_t openCount_ = 0;
    bool warnedVariable_ = false;
    bool warnedAccess_ = false;
    bool warnedLibusb_ = false;
    mutable std::mutex mutex_;
};

}  // namespace kestrane::usb::hardware
