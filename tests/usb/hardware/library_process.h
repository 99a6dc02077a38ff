#pragma once

// The built libAVR309.so driven in a child process of its own
// (module_entry_client), as the panel holds it: each test gets the library
// fresh, and its end is a real process end. The child reaches the test's mock
// bus through umockdev's socket.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrane::usb::hardware::testing {

struct EntryAnswer {
    std::int32_t result = -1;
    std::uint8_t byte = 0;  // a read's byte, kUntouched when left alone
    std::chrono::microseconds took{0};
};

struct ProcessEnd {
    int exitCode = -1;
    std::chrono::milliseconds took{0};  // from the end of its input until it was gone
    std::string err;
};

class LibraryProcess {
public:
    LibraryProcess();
    ~LibraryProcess();
    LibraryProcess(const LibraryProcess&) = delete;
    LibraryProcess& operator=(const LibraryProcess&) = delete;

    EntryAnswer Send(std::uint8_t data);
    EntryAnswer Write(std::uint16_t address, std::uint8_t data);
    EntryAnswer Read(std::uint16_t address);
    EntryAnswer Poll();
    EntryAnswer ReadIntoNull(std::uint16_t address);
    EntryAnswer PollIntoNull();
    // Polls every tick of the panel's timer until a poll gives result, at
    // most polls times; the last answer.
    EntryAnswer PollUntil(std::int32_t result, int polls = 40);
    // dlclose, as the panel does when its window closes.
    void Unload();
    // Ends its input, so the process returns from main, and waits for it.
    ProcessEnd End();

private:
    EntryAnswer Ask(const std::string& command);
    std::string Line(const std::string& command);

    pid_t child_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string errFile_;
    std::string pending_;
};

// Waits (up to a few seconds) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition);

}  // namespace kestrane::usb::hardware::testing
