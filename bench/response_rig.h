#pragma once

// What both panel benchmarks run on: the fake module holding the stored
// channel, plugged into a umockdev mock bus in this process; Qt on its xcb
// platform; the real module's library bound by its exact path; and the log
// of what the window asks of it. Throws SetupError when it cannot be made
// (no preload, no X display, not on xcb).

#include <QApplication>
#include <optional>
#include <string>

#include "bench/call_log.h"
#include "tests/support/fake_module.h"
#include "tests/support/mock_bus.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::bench {

class ResponseRig {
public:
    // argc must outlive the rig, as Qt keeps it; moduleLibrary empty: this build's.
    ResponseRig(int& argc, char** argv, const std::string& moduleLibrary);
    ResponseRig(const ResponseRig&) = delete;
    ResponseRig& operator=(const ResponseRig&) = delete;

    testing::FakeModule& Fake() { return fake_; }
    usb::binding::Avr309Library& Library() { return *library_; }
    CallLog& Calls() { return *calls_; }

private:
    // Declared in the order they are made, so they go in the reverse one.
    testing::FakeModule fake_;
    std::optional<testing::MockBus> bus_;
    std::optional<QApplication> application_;
    std::optional<usb::binding::Avr309Library> library_;
    std::optional<CallLog> calls_;
};

// Each panel benchmark's own part; the main they share runs it and says
// "NAME: cannot measure: WHY" when it throws.
extern const char* const kProgramName;
int Run(int argc, char** argv);

}  // namespace kestrane::bench
