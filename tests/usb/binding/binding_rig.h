// The binding's tests run the probe program from a temporary folder
// layout; shared by the binding's test files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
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
        root_ = MakeScratchFolder();
        fs::create_directories(programDir());
        fs::create_directories(cwd());
        fs::create_directories(stateDir());
        fs::copy_file(PROBE_PATH, programDir() / "probe");
    }
    void TearDown() override { fs::remove_all(root_); }

    // One fresh folder straight under the temporary folder, named for the
    // test; the "/" of parameterised names is replaced, so removing the
    // folder removes everything the test made.
    static fs::path MakeScratchFolder() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kestrane-binding-") + test->test_suite_name() + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '.');
        std::string path = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(path.data()) == nullptr) {
            throw fs::filesystem_error("cannot make a scratch folder", path,
                                       std::error_code(errno, std::generic_category()));
        }
        return path;
    }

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
