#include "tests/usb/hardware/module_test_support.h"

#include <algorithm>
#include <ostream>

namespace kestrane::module::testing {

std::ostream& operator<<(std::ostream& out, const WireRequest& request) {
    return out << "{type " << unsigned{request.request_type} << ", request " << unsigned{request.request}
               << ", value " << request.value << ", index " << request.index << ", length " << request.length
               << "}";
}

UsbModule& ModuleTest::Library(std::optional<std::string> device_variable) {
    if (!library_) {
        Settings settings;
        settings.device_variable = std::move(device_variable);
        settings.warn = [this](const std::string& line) { warnings_.push_back(line); };
        library_ = std::make_unique<UsbModule>(std::move(settings));
    }
    return *library_;
}

std::chrono::milliseconds ModuleTest::Timed(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

int ModuleTest::OpensSeen(const FakeModule& fake) {
    const std::vector<unsigned long> ioctls = fake.Ioctls();
    return static_cast<int>(std::count(ioctls.begin(), ioctls.end(), USBDEVFS_GET_CAPABILITIES));
}

}  // namespace kestrane::module::testing
