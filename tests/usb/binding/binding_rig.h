// The binding's tests run the probe program from a temporary folder
// layout; shared by the binding's test files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::usb::binding::testing {

namespace fs = std::filesystem;

using kestrane::testing::ChildRun;
using kestrane::testing::EnvironmentChanges;
using kestrane::testing::RunChild;

// A temporary folder layout: the probe program in "program/", optionally with
// a module library beside it, a "cwd/" folder and the emulator's state folder.
class BindingRig : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kestrane-binding-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(programDir());
        fs::create_directories(cwd());
        fs::create_directories(stateDir());
        fs::copy_file(PROBE_PATH, programDir() / "probe");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path programDir() const { return root_ / "program"; }
    fs::path cwd() const { return root_ / "cwd"; }
    fs::path stateDir() const { return root_ / "state"; }

    void PlaceLibrary(const fs::path& library, const fs::path& folder) {
        fs::copy_file(library, folder / Avr309Library::FileName(), fs::copy_options::overwrite_existing);
    }

    ChildRun Probe(const std::vector<std::string>& calls, EnvironmentChanges env = {}) {
        env.emplace("AVR309_EMULATOR_DIR", stateDir().string());
        env.emplace("LD_LIBRARY_PATH", std::nullopt);
        return RunChild(programDir() / "probe", calls, cwd(), env);
    }

    fs::path root_;
};

}  // namespace kestrane::usb::binding::testing
