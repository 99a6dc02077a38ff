// The files the file layer opens to read, counted through its seam
// (os/file_faults.h) for the life of the counter, under one folder only;
// every open goes on as it would.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "os/file_faults.h"

namespace kestrane::testing {

class FileOpens {
public:
    explicit FileOpens(std::filesystem::path under);
    ~FileOpens();
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The names (without their folder) of the files opened to read, in order, once per open.
    std::vector<std::string> Names();

private:
    static int Before(os::FileCall call, const std::filesystem::path& path, void* context);

    std::filesystem::path under_;
    os::FileFaults table_;
    std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace kestrane::testing
