/*
 * Support for the module tests: readable output of control requests in failed expectations, the
 * library core made on demand, and measures of call time and device opens.
 */
#include "tests/usb/hardware/module_test_support.h"

#include <algorithm>
#include <ostream>

namespace kestrane::usb::protocol {

std::ostream& operator<<(std::ostream& out, const ControlRequest& request) {
    return out << "{type " << unsigned{request.requestType} << ", request " << unsigned{request.request} << ", value "
               << request.value << ", index " << request.index << ", length " << request.length << "}";
}

}  // namespace kestrane::usb::protocol

namespace kestrane::usb::hardware::testing {

LibraryUnderTest& ModuleTest::Library(std::optional<std::string> deviceVariable) {
    // Only the call that creates the core uses deviceVariable; later calls ignore it until
    // DropLibrary.
    if (!library_) {
        Settings settings;
        settings.deviceVariable = std::move(deviceVariable);
        // Captures the fixture, which is sound because library_ is declared after warnings_ and so
        // destroyed first.
        settings.warn = [this](const std::string& line) { warnings_.push_back(line); };
        library_ = std::make_unique<LibraryUnderTest>(std::move(settings));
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
    // Counts since the fake's records were last cleared.
    return static_cast<int>(std::count(ioctls.begin(), ioctls.end(), USBDEVFS_GET_CAPABILITIES));
}

}  // namespace kestrane::usb::hardware::testing
