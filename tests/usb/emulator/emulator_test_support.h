#pragma once

// What the emulator's tests share: a fresh state folder per test, the
// library loaded by path, and the bench tool run as a child process.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/emulator/avr309.h"

#include "tests/support/child_process.h"

namespace avr309emu::testing {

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
    decltype(&::DoEEPROMWrite) eeprom_write = nullptr;
    decltype(&::DoEEPROMRead) eeprom_read = nullptr;
    decltype(&::DoGetInDataPort) in_port = nullptr;
    decltype(&::DoGetInfraCode) infra_code = nullptr;
    decltype(&::DoSetDataPortDirection) set_direction = nullptr;
    decltype(&::DoGetDataPortDirection) get_direction = nullptr;
    decltype(&::DoSetOutDataPort) set_out_port = nullptr;
    decltype(&::DoGetOutDataPort) get_out_port = nullptr;

private:
    void* handle_ = nullptr;
};

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs avr309-emulator with the arguments and waits for it.
ToolRun RunTool(const std::vector<std::string>& arguments);

// avr309-emulator left running, its stdout and stderr on one pipe.
class RunningTool {
public:
    explicit RunningTool(const std::vector<std::string>& arguments);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;
    // The next line without its newline; nullopt if none comes in a long
    // while (a guard against hanging, not a measurement).
    std::optional<std::string> NextLine();

private:
    pid_t child_ = -1;
    int output_ = -1;
    std::string pending_;
};

using FolderSnapshot = std::map<std::string, std::string>;

// Every file under the folder with its content; empty when it is missing.
FolderSnapshot SnapshotOf(const std::filesystem::path& folder);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
using kestrane::testing::LinesOf;

// CLOCK_MONOTONIC now, the clock of the call log.
std::uint64_t MonotonicNow();

// A fresh, not yet existing state folder named by AVR309_EMULATOR_DIR, and
// the library loaded on it.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the library and loads it anew, as a new run of the panel would.
    void ReloadLibrary();
    LoadedLibrary& library() { return *library_; }
    const std::filesystem::path& state_folder() const { return state_folder_; }
    std::filesystem::path StateFile(const char* name) const { return state_folder_ / name; }
    // Runs the tool and expects it to succeed.
    std::string Tool(const std::vector<std::string>& arguments);

private:
    std::filesystem::path scratch_;
    std::filesystem::path state_folder_;
    std::optional<LoadedLibrary> library_;
};

}  // namespace avr309emu::testing
