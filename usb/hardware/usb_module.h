#pragma once

// The real interface module on libusb-1.0: finds it, keeps it open between
// calls, and asks it one vendor control request per call.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct libusb_context;
struct libusb_device_handle;

namespace kestrane::module {

// The results of the four entries, as avr309.h documents them.
enum Result : std::int32_t {
    kDone = 0,
    kNotPresent = 1,
    kRefused = 2,
    kBadArgument = 3,
    kTransferFailed = 4,
    kInternalFailure = 5,
};

inline constexpr std::uint16_t kVendorId = 0x03EB;
inline constexpr std::uint16_t kProductId = 0x21FF;
inline constexpr std::uint16_t kVariantProductId = 0x21FE;
inline constexpr std::uint16_t kEepromSize = 512;

// The module's vendor requests (all IN, device recipient, on endpoint 0).
inline constexpr std::uint8_t kRequestInPort = 7;
inline constexpr std::uint8_t kRequestEepromRead = 8;
inline constexpr std::uint8_t kRequestEepromWrite = 9;
inline constexpr std::uint8_t kRequestSerialSend = 10;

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

struct Settings {
    // Each transfer's own timeout, and how long past it a transfer that
    // libusb could not cancel is waited for before the handle is dropped.
    std::chrono::milliseconds transfer_timeout{50};
    std::chrono::milliseconds cancel_grace{20};
    // The value of AVR309_DEVICE; empty optional when it is not set.
    std::optional<std::string> device_variable;
    // Receives each warning line (without the newline); stderr when empty.
    std::function<void(const std::string&)> warn;

    static Settings FromEnvironment();
};

class UsbModule {
public:
    explicit UsbModule(Settings settings);
    ~UsbModule();
    UsbModule(const UsbModule&) = delete;
    UsbModule& operator=(const UsbModule&) = delete;

    std::int32_t GetInDataPort(std::uint8_t* data);
    std::int32_t EepromRead(std::uint16_t address, std::uint8_t* data);
    std::int32_t EepromWrite(std::uint16_t address, std::uint8_t data);
    std::int32_t Send(std::uint8_t data);

    // Every module attached, in the order the choice follows (bus, then
    // device number), each tried for opening. Closes the module held.
    std::vector<FoundModule> List();

    // The module held open, if any.
    std::optional<DeviceAddress> OpenAddress() const;
    std::optional<std::uint16_t> OpenProduct() const;

private:
    struct Setup {
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t index;
        std::uint16_t length;
    };
    struct Outcome {
        std::int32_t result = kInternalFailure;
        bool failed_at_submit = false;
        int received = 0;
    };

    // One request, opening the module first if needed and once more when
    // the handle held turns out to belong to a device that is gone.
    std::int32_t Ask(const Setup& setup, std::span<std::uint8_t> answer, int needed);
    std::int32_t Open();
    Outcome Transfer(const Setup& setup, std::span<std::uint8_t> answer);
    bool RestartContext();
    void Close();
    void WarnOnce(bool& warned, const std::string& line);

    Settings settings_;
    std::optional<DeviceAddress> pinned_;
    bool variable_valid_ = true;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    std::optional<DeviceAddress> open_address_;
    std::optional<std::uint16_t> open_product_;
    bool warned_variable_ = false;
    bool warned_access_ = false;
    bool warned_libusb_ = false;
    mutable std::mutex mutex_;
};

}  // namespace kestrane::module
