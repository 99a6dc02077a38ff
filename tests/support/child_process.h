#pragma once

// Runs a program as a child process to its end and collects what it prints:
// the tests start the emulator's tool and the binding's probe this way.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrane::testing {

struct ChildRun {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

// Variables to set, or to remove where the value is nullopt.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Runs program with the arguments, in cwd when given, with the environment
// changed as given; waits for it to end.
ChildRun RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& cwd = {}, const EnvironmentChanges& environment = {});

// What a program printed, line by line; a last line without its newline
// counts too.
std::vector<std::string> LinesOf(const std::string& text);

// Appends what one read of the descriptor gives; false once it is closed.
bool ReadAvailable(int descriptor, std::string& into);

// A program left running, its stdout and stderr on one pipe; ended with
// SIGTERM when this goes.
class RunningChild {
public:
    RunningChild(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    // The next line without its newline; nullopt if none comes in a long
    // while (a guard against hanging, not a measurement).
    std::optional<std::string> NextLine();

private:
    pid_t child_ = -1;
    int output_ = -1;
    std::string pending_;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kestrane::testing
