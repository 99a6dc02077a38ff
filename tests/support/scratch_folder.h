// A fresh folder under the system's temporary folder for one test, removed
// with everything in it (even what the test made read-only) at the end.
#pragma once

#include <filesystem>
#include <string>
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

// A file's bytes, whole; empty when it cannot be read.
std::string FileContent(const std::filesystem::path& file);

// Makes the file hold exactly `text`.
void WriteFileContent(const std::filesystem::path& file, std::string_view text);

}  // namespace kestrane::testing
