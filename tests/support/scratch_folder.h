// A fresh folder under the system's temporary folder for one test, removed
// with everything in it (even what the test made read-only) at the end.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrane::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "kestrane-test-");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kestrane::testing
