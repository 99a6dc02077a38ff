/*
 * Carries out the library's calls on a state folder on disk. Each public method describes itself
 * in a Call for the log and gives Run a lambda with the work. Run takes the mutex and then the
 * folder's lock, reads the settings, waits out a set delay, runs the lambda if the module is
 * plugged in and its EEPROM is healthy, and logs the call. Port registers live in the settings
 * file, so a change is kept by writing the settings back.
 */
#include "usb/emulator/emulated_module.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace avr309emu {

namespace {

// Appends text to a fixed buffer; the call line never needs more than it has.
class LineBuilder {
public:
    void Add(std::string_view text) {
        // Text is cut to the room left: with 158 characters held, a text of 4 adds its first 2.
        // length_ therefore cannot pass the buffer's size.
        const std::size_t count = std::min(text.size(), buffer_.size() - length_);
        text.copy(buffer_.data() + length_, count);
        length_ += count;
    }
    void Add(std::uint64_t number) {
        const auto [end, error] = std::to_chars(buffer_.data() + length_, buffer_.data() + buffer_.size(), number);
        // A number that does not fit is left out whole, since to_chars reports an error and
        // length_ stays as it was.
        if (error == std::errc{}) length_ = static_cast<std::size_t>(end - buffer_.data());
    }
    void Add(std::int32_t number) {
        const auto [end, error] = std::to_chars(buffer_.data() + length_, buffer_.data() + buffer_.size(), number);
        if (error == std::errc{}) length_ = static_cast<std::size_t>(end - buffer_.data());
    }
    std::string_view View() const { return {buffer_.data(), length_}; }

private:
    std::array<char, 160> buffer_{};
    std::size_t length_ = 0;
};

bool AddressInRange(std::uint16_t address) { return address < kEepromSize; }

}  // namespace

// Run calls this with mutex_ held, which guards folder_ and its owner. Null means no path was
// found or the folder did not open; folder_ is then empty, so the next call tries again.
StateFolder* EmulatedModule::Folder() {
    const std::uint64_t process = platform::CurrentProcessId();
    // After a fork the child has a copy of folder_ but another process id. If process 100 opened
    // it and 101 asks, the ids differ and the folder is opened anew.
    if (folder_ && folder_owner_process_ == process) return &*folder_;
    // A forked child must not share its parent's open lock: it opens its own.
    folder_.reset();
    const std::optional<std::filesystem::path> path = ResolveStateFolder();
    if (!path) return nullptr;
    std::string error;
    folder_ = StateFolder::Open(*path, RecordLimits::FromEnvironment(), error);
    folder_owner_process_ = process;
    return folder_ ? &*folder_ : nullptr;
}

template <typename Action>
std::int32_t EmulatedModule::Run(const Call& call, Action action) {
    // Keeps this process's threads apart; the folder's lock below is for other users of the files.
    // Declared first, it is released last, and it stays held through the delay, so other threads'
    // calls wait too.
    const std::lock_guard guard(mutex_);
    StateFolder* folder = Folder();
    if (folder == nullptr) return kResultNotPresent;
    // Optional so that it can be released and taken again around the delay. Returns before the
    // lock is held leave no line in the call log.
    std::optional<StateFolder::Lock> lock(std::in_place, *folder);
    if (!lock->held()) return kResultNotPresent;
    std::optional<Settings> settings = folder->ReadSettings();
    if (settings && settings->delay_ms > 0) {
        // The lock is let go while waiting, so the tool is not held up.
        lock.reset();
        platform::SleepForMilliseconds(settings->delay_ms);
        lock.emplace(*folder);
        if (!lock->held()) return kResultNotPresent;
        // The settings may have changed while the lock was free: a module unplugged during the
        // wait must answer as not present. A changed delay is not waited for again.
        settings = folder->ReadSettings();
    }
    // Taken after the delay, so it marks when the call acted. A serial line and its call line
    // carry this same time.
    const std::uint64_t now = platform::MonotonicNanoseconds();
    std::int32_t result = kResultNotPresent;
    // The order matters: settings must be present before they are read, and an unplugged module
    // skips the EEPROM check.
    if (settings && settings->plugged && folder->CheckEeprom().condition == EepromCondition::kHealthy) {
        // The action gets a reference to this call's settings; what it changes there is lost
        // unless it calls WriteSettings.
        result = action(Moment{*folder, *settings, now});
    }
    // Also reached when the action did not run, so an unplugged module's calls are logged. The
    // lock is still held, which keeps the log in the order of the calls.
    AppendCallLine(*folder, now, call, result);
    return result;
}

void EmulatedModule::AppendCallLine(StateFolder& folder, std::uint64_t nanoseconds, const Call& call,
                                    std::int32_t result) {
    // Writing 200 to address 5 at 1000 ns gives "1000 DoEEPROMWrite 5 200 -> 0"; reading it back
    // at 2000 ns gives "2000 DoEEPROMRead 5 -> 0 200".
    LineBuilder line;
    line.Add(nanoseconds);
    line.Add(" ");
    line.Add(call.entry);
    for (int index = 0; index < call.argument_count; ++index) {
        line.Add(" ");
        // The widening picks an overload: a plain uint32_t would convert equally well to either
        // number type, and the call would be ambiguous.
        line.Add(std::uint64_t{call.arguments[index]});
    }
    line.Add(" -> ");
    line.Add(result);
    // Read after the action, so it shows the byte just filled in. If the action did not run, it is
    // the byte the caller passed.
    if (call.fills_data) {
        line.Add(" ");
        if (call.data == nullptr) {
            line.Add("-");
        } else {
            line.Add(std::uint64_t{*call.data});
        }
    }
    line.Add("\n");
    folder.AppendCall(line.View());
}

std::int32_t EmulatedModule::SendSerialByte(std::uint8_t byte) {
    return Run(Call{"DoRS232Send", {byte}, 1}, [byte](const Moment& moment) {
        return moment.folder.AppendSerial(FormatSerialLine(moment.nanoseconds, byte)) ? kResultOk
                                                                                        : kResultNotPresent;
    });
}

std::int32_t EmulatedModule::WriteEepromByte(std::uint16_t address, std::uint8_t value) {
    return Run(Call{"DoEEPROMWrite", {address, value}, 2}, [address, value](const Moment& moment) {
        // Checked inside the action, so address 512 is still logged, and an unplugged module
        // answers not present before the range counts.
        if (!AddressInRange(address)) return kResultBadArgument;
        return moment.folder.WriteEepromByte(address, value) ? kResultOk : kResultNotPresent;
    });
}

std::int32_t EmulatedModule::ReadEepromByte(std::uint16_t address, std::uint8_t* value) {
    return Run(Call{"DoEEPROMRead", {address}, 1, value, true}, [address, value](const Moment& moment) {
        if (value == nullptr || !AddressInRange(address)) return kResultBadArgument;
        // Comes after the argument check, so a bad address outranks the simulated failure, and the
        // caller's byte is not touched.
        if (moment.settings.fail_reads) return kResultReadFailed;
        return moment.folder.ReadEepromByte(address, *value) ? kResultOk : kResultReadFailed;
    });
}

std::int32_t EmulatedModule::ReadInputPort(std::uint8_t* value) {
    return Run(Call{"DoGetInDataPort", {}, 0, value, true}, [value](const Moment& moment) {
        // With output 0x3C and direction 0x0F the caller gets 0x0C.
        if (value == nullptr) return kResultBadArgument;
        // Pins driven by the module read back their output; nothing is
        // connected to the inputs, so they read low.
        *value = static_cast<std::uint8_t>(moment.settings.port_output & moment.settings.port_direction);
        return kResultOk;
    });
}

std::int32_t EmulatedModule::ReadInfraredCode(std::uint8_t* code) {
    // Needs nothing from the moment, yet goes through Run so that the delay, the plugged state and
    // the log apply here too.
    return Run(Call{"DoGetInfraCode", {}, 0, code, true}, [code](const Moment&) {
        if (code == nullptr) return kResultBadArgument;
        *code = 0;  // no remote control is emulated: never a code received
        return kResultOk;
    });
}

std::int32_t EmulatedModule::SetPortDirection(std::uint8_t directions) {
    return Run(Call{"DoSetDataPortDirection", {directions}, 1}, [directions](const Moment& moment) {
        // The whole settings are written back. They were read under the lock still held, so the
        // other values survive; if the write fails, the change is dropped with this call's copy.
        moment.settings.port_direction = directions;
        return moment.folder.WriteSettings(moment.settings) ? kResultOk : kResultNotPresent;
    });
}

std::int32_t EmulatedModule::ReadPortDirection(std::uint8_t* directions) {
    return Run(Call{"DoGetDataPortDirection", {}, 0, directions, true}, [directions](const Moment& moment) {
        if (directions == nullptr) return kResultBadArgument;
        *directions = moment.settings.port_direction;
        return kResultOk;
    });
}

std::int32_t EmulatedModule::SetOutputPort(std::uint8_t value) {
    return Run(Call{"DoSetOutDataPort", {value}, 1}, [value](const Moment& moment) {
        moment.settings.port_output = value;
        return moment.folder.WriteSettings(moment.settings) ? kResultOk : kResultNotPresent;
    });
}

std::int32_t EmulatedModule::ReadOutputPort(std::uint8_t* value) {
    return Run(Call{"DoGetOutDataPort", {}, 0, value, true}, [value](const Moment& moment) {
        if (value == nullptr) return kResultBadArgument;
        *value = moment.settings.port_output;
        return kResultOk;
    });
}

}  // namespace avr309emu
