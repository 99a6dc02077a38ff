#pragma once

// The behaviour behind the library's entries: each call takes the state
// folder's lock, reads the settings, acts on the files and appends its line
// to the call log. Files are opened at the first call and held; a forked
// child opens its own.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "usb/emulator/module_state.h"

namespace avr309emu {

class EmulatedModule {
public:
    std::int32_t SendSerialByte(std::uint8_t byte);
    std::int32_t WriteEepromByte(std::uint16_t address, std::uint8_t value);
    std::int32_t ReadEepromByte(std::uint16_t address, std::uint8_t* value);
    std::int32_t ReadInputPort(std::uint8_t* value);
    std::int32_t ReadInfraredCode(std::uint8_t* code);
    std::int32_t SetPortDirection(std::uint8_t directions);
    std::int32_t ReadPortDirection(std::uint8_t* directions);
    std::int32_t SetOutputPort(std::uint8_t value);
    std::int32_t ReadOutputPort(std::uint8_t* value);

private:
    // What the call log says about one call.
    struct Call {
        std::string_view entry;
        std::uint32_t arguments[2] = {0, 0};
        int argument_count = 0;
        const std::uint8_t* data = nullptr;  // the caller's byte, for entries that fill one
        bool fills_data = false;
    };

    struct Moment {
        StateFolder& folder;
        Settings& settings;
        std::uint64_t nanoseconds;
    };

    template <typename Action>
    std::int32_t Run(const Call& call, Action action);
    StateFolder* Folder();
    static void AppendCallLine(StateFolder& folder, std::uint64_t nanoseconds, const Call& call, std::int32_t result);

    std::mutex mutex_;
    std::optional<StateFolder> folder_;
    std::uint64_t folder_owner_process_ = 0;
};

}  // namespace avr309emu
