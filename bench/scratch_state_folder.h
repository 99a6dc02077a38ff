#pragma once

// A fresh emulator state folder for a whole benchmark run, named by
// AVR309_EMULATOR_DIR before the emulator's library is first called, and
// removed at exit.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrane::bench {

class ScratchStateFolder {
public:
    explicit ScratchStateFolder(const std::string& prefix)
        : folder_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        setenv("AVR309_EMULATOR_DIR", folder_.c_str(), 1);
    }
    ~ScratchStateFolder() { std::filesystem::remove_all(folder_); }
    ScratchStateFolder(const ScratchStateFolder&) = delete;
    ScratchStateFolder& operator=(const ScratchStateFolder&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace kestrane::bench
