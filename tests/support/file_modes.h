// Files made under a chosen umask, and the permission bits they got (POSIX):
// for the tests of files made in a folder a group shares.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace kestrane::testing {

// The process's umask for the life of the test.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// The permission bits (with setuid, setgid and sticky) of what the path
// names; a path that cannot be looked at fails the test.
inline std::uint32_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return static_cast<std::uint32_t>(status.st_mode & 07777);
}

}  // namespace kestrane::testing
