// The emulator library's side of its entries: each call takes the state
// folder's lock, reads the settings, runs the protocol on the emulated device
// kept in the folder's files and appends its line to the call log. A silent
// module's wait (the transfer timeout) is spent with the lock held: it is
// short, and the call's line is logged after it. What keeps the module from
// answering, or is passed over in its files, goes to stderr, each message
// once, since the call log may be the file at fault.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/clock.h"
#include "usb/emulator/emulated_device.h"
#include "usb/emulator/state_folder.h"
#include "usb/protocol/entry_host.h"

namespace kestrane::usb::emulator {
namespace {

// Appends text to a fixed buffer; the call line never needs more than it has.
class LineBuilder {
public:
    void Add(std::string_view text) {
        const std::size_t count = std::min(text.size(), buffer_.size() - length_);
        text.copy(buffer_.data() + length_, count);
        length_ += count;
    }
    template <typename Number>
    void AddNumber(Number number) {
        const auto [end, error] = std::to_chars(buffer_.data() + length_, buffer_.data() + buffer_.size(), number);
        if (error == std::errc{}) length_ = static_cast<std::size_t>(end - buffer_.data());
    }
    std::string_view View() const { return {buffer_.data(), length_}; }

private:
    std::array<char, 160> buffer_{};
    std::size_t length_ = 0;
};

// "<ns> <entry> <arguments> -> <result>", then the caller's byte ("-" for a
// null pointer) for entries that fill one.
void FormatCallLine(LineBuilder& line, std::uint64_t nanoseconds, const protocol::EntryCall& call,
                    std::int32_t result) {
    line.AddNumber(nanoseconds);
    line.Add(" ");
    line.Add(call.entry);
    for (int index = 0; index < call.argumentCount; ++index) {
        line.Add(" ");
        line.AddNumber(call.arguments[index]);
    }
    line.Add(" -> ");
    line.AddNumber(result);
    if (call.fillsData) {
        line.Add(" ");
        if (call.data == nullptr) {
            line.Add("-");
        } else {
            line.AddNumber(unsigned{*call.data});
        }
    }
    line.Add("\n");
}

// The device's store for one call: the folder's files and the settings read
// under the lock.
class FolderStore final : public DeviceStore {
public:
    FolderStore(StateFolder& folder, Settings& settings, std::uint64_t nanoseconds)
        : folder_(folder), settings_(settings), nanoseconds_(nanoseconds) {}

    bool ReadEeprom(std::uint16_t address, std::uint8_t& value) override {
        return !settings_.failReads && folder_.ReadEepromByte(address, value);
    }
    bool WriteEeprom(std::uint16_t address, std::uint8_t value) override {
        return folder_.WriteEepromByte(address, value);
    }
    bool SendSerial(std::uint8_t byte) override { return folder_.AppendSerial(FormatSerialLine(nanoseconds_, byte)); }
    PortRegisters Ports() override { return {settings_.portDirection, settings_.portOutput}; }
    bool SetPorts(const PortRegisters& ports) override {
        settings_.portDirection = ports.direction;
        settings_.portOutput = ports.output;
        return folder_.WriteSettings(settings_);
    }

private:
    StateFolder& folder_;
    Settings& settings_;
    std::uint64_t nanoseconds_;
};

class EmulatorLibrary {
public:
    std::int32_t Run(const protocol::EntryCall& call, protocol::EntryAction action) {
        const std::lock_guard guard(mutex_);
        std::optional<StateFolder::Lock> lock;
        StateFolder* folder = LockedFolder(lock);
        if (folder == nullptr) return AVR309_NOT_PRESENT;
        std::optional<Settings> settings = ReadSettings(*folder);
        if (settings && settings->delayMs > 0) {
            // The lock is let go while waiting, so the tool is not held up.
            lock.reset();
            os::SleepForMilliseconds(settings->delayMs);
            lock.emplace(*folder);
            if (!lock->held()) {
                Report(lock->failure());
                return AVR309_NOT_PRESENT;
            }
            settings = ReadSettings(*folder);
        }
        const std::uint64_t now = os::MonotonicNanoseconds();
        std::int32_t result = AVR309_NOT_PRESENT;
        if (settings && settings->plugged && Healthy(*folder)) {
            FolderStore store(*folder, *settings, now);
            EmulatedDevice device(store, settings->fault);
            protocol::ModuleProtocol module(device);
            result = action(module);
            if (result == AVR309_NOT_PRESENT) Report(folder->Failure());
        }
        LineBuilder line;
        FormatCallLine(line, now, call, result);
        if (!folder->AppendCall(line.View())) Report(folder->Failure());
        return result;
    }

private:
    // Each message once while the library is loaded: the panel polls a
    // broken folder every tick. Past kMostReported messages, no more.
    void Report(const std::string& message) {
        if (message.empty() || reported_.size() >= kMostReported) return;
        if (std::find(reported_.begin(), reported_.end(), message) != reported_.end()) return;
        reported_.push_back(message);
        std::fprintf(stderr, "AVR309 emulator: %s\n", message.c_str());
    }

    std::optional<Settings> ReadSettings(StateFolder& folder) {
        SettingsReading reading = folder.ReadSettings();
        for (const std::string& note : reading.notes) Report(note);
        if (!reading.settings) Report(reading.problem);
        return reading.settings;
    }

    bool Healthy(StateFolder& folder) {
        const EepromHealth health = folder.CheckEeprom();
        if (health.condition == EepromCondition::kHealthy) return true;
        Report("state folder " + folder.paths().folder.string() + ": " + DescribeEepromProblem(health));
        return false;
    }

    // The state folder with its lock held; made anew when its lock file is
    // gone (the folder was removed since).
    StateFolder* LockedFolder(std::optional<StateFolder::Lock>& lock) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            if (!folder_) {
                const std::optional<std::filesystem::path> path = ResolveStateFolder(error);
                if (path) folder_ = StateFolder::Open(*path, RecordLimits::FromEnvironment(), error);
                if (!folder_) {
                    Report(error);
                    return nullptr;
                }
            }
            lock.emplace(*folder_);
            if (lock->held()) return &*folder_;
            Report(lock->failure());
            lock.reset();
            folder_.reset();
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::optional<StateFolder> folder_;
    static constexpr std::size_t kMostReported = 64;
    std::vector<std::string> reported_;
};

}  // namespace
}  // namespace kestrane::usb::emulator

namespace kestrane::usb::protocol {

std::int32_t RunEntry(const EntryCall& call, EntryAction action) noexcept {
    try {
        static emulator::EmulatorLibrary library;
        return library.Run(call, action);
    } catch (...) {
        return AVR309_NOT_PRESENT;
    }
}

}  // namespace kestrane::usb::protocol
