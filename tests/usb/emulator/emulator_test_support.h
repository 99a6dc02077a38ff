#pragma once

// What the emulator's tests share: a fresh state folder per test, the
// library loaded by path, and the bench tool run as a child process.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/protocol/avr309_entries.h"

#include "tests/support/child_process.h"

namespace kestrane::usb::emulator::testing {

// The library, loaded from the build folder by dlopen and closed again.
class LoadedLibrary {
public:
    LoadedLibrary();
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // True when no copy of the library is left in the process.
    static bool IsUnloaded();

    decltype(&::DoRS232Send) send = nullptr;
    decltype(&::DoEEPROMWrite) eepromWrite = nullptr;
    decltype(&::DoEEPROMRead) eepromRead = nullptr;
    decltype(&::DoGetInDataPort) inPort = nullptr;
    decltype(&::DoGetInfraCode) infraCode = nullptr;
    decltype(&::DoSetDataPortDirection) setDirection = nullptr;
    decltype(&::DoGetDataPortDirection) getDirection = nullptr;
    decltype(&::DoSetOutDataPort) setOutPort = nullptr;
    decltype(&::DoGetOutDataPort) getOutPort = nullptr;

private:
    void* handle_ = nullptr;
};

using ToolRun = kestrane::testing::ChildRun;

// Runs avr309-emulator with the arguments and waits for it.
ToolRun RunTool(const std::vector<std::string>& arguments);

// Runs it in cwd (when given) with the environment changed so, ended after
// 10 s (exit 124) should it hang; as nobody (setpriv) when `unprivileged`
// and the test runs as root, who passes every permission.
ToolRun RunToolWith(const std::vector<std::string>& arguments, const kestrane::testing::EnvironmentChanges& changes,
                    const std::filesystem::path& cwd = {}, bool unprivileged = false);
inline constexpr int kHung = 124;

// avr309-emulator left running, its stdout and stderr on one pipe.
class RunningTool : public kestrane::testing::RunningChild {
public:
    explicit RunningTool(const std::vector<std::string>& arguments) : RunningChild(AVR309_TOOL_PATH, arguments) {}
};

using FolderSnapshot = std::map<std::string, std::string>;

// Every file under the folder with its content; empty when it is missing.
FolderSnapshot SnapshotOf(const std::filesystem::path& folder);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
using kestrane::testing::Contains;
using kestrane::testing::LinesOf;

// CLOCK_MONOTONIC now, the clock of the call log.
std::uint64_t MonotonicNow();

// Every entry, each as a call that leaves the caller's byte where it can.
struct EntryCall {
    const char* name;
    std::function<std::int32_t(LoadedLibrary&, std::uint8_t&)> call;
};

extern const std::array<EntryCall, 9> kEveryEntry;

// A fresh, not yet existing state folder named by AVR309_EMULATOR_DIR, and
// the library loaded on it.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the library and loads it anew, as a new run of the panel would.
    void ReloadLibrary();
    LoadedLibrary& library() { return *library_; }
    const std::filesystem::path& stateFolder() const { return stateFolder_; }
    // The test's own folder, which holds the state folder.
    const std::filesystem::path& scratchFolder() const { return scratch_; }
    std::filesystem::path StateFile(const char* name) const { return stateFolder_ / name; }
    // Runs the tool and expects it to succeed.
    std::string Tool(const std::vector<std::string>& arguments);

private:
    std::filesystem::path scratch_;
    std::filesystem::path stateFolder_;
    std::optional<LoadedLibrary> library_;
};

}  // namespace kestrane::usb::emulator::testing
