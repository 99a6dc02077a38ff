/*
 * Runs a client program as a child process and drives it with text commands over a pair of pipes,
 * while its stderr goes to a temporary file. The constructor starts the child; each library call
 * is one line written and one line read back, parsed by Ask. Only one command is outstanding at a
 * time, so an object is not meant for use from several threads. End closes the child's input and
 * gathers exit status and stderr; no command can follow it.
 */
#include "tests/usb/hardware/library_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrane::usb::hardware::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Guards against a hang; not measurements.
constexpr auto kAnswerGuard = 20s;
constexpr auto kEndGuard = 20s;
constexpr auto kTick = 127ms;

// This environment without AVR309_DEVICE, so the library uses the one
// module, and with this process's own leak suppressions.
std::vector<char*> ChildEnvironment() {
    // Static because the returned vector holds only pointers, and this one must stay valid until
    // execve.
    static std::string leakOptions =
        "LSAN_OPTIONS=suppressions=" KESTRANE_LIBRARY_PROCESS_LSAN_SUPPRESSIONS ":print_suppressions=0";
    std::vector<char*> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The lengths include the '=', so a variable whose name merely begins the same way is
        // kept.
        if (std::strncmp(*variable, "AVR309_DEVICE=", 14) == 0) continue;
        if (std::strncmp(*variable, "LSAN_OPTIONS=", 13) == 0) continue;
        variables.push_back(*variable);
    }
    variables.push_back(leakOptions.data());
    variables.push_back(nullptr);
    return variables;
}

}  // namespace

LibraryProcess::LibraryProcess() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    char errName[] = "/tmp/module_entry_client.XXXXXX";
    const int err = mkstemp(errName);
    if (err < 0) throw std::runtime_error("mkstemp failed");
    errFile_ = errName;
    // Built before fork, so the child allocates nothing between fork and execve, where a lock held
    // by another thread of the parent would never be released.
    std::vector<char*> environment = ChildEnvironment();
    char* arguments[] = {const_cast<char*>(AVR309_ENTRY_CLIENT_PATH), const_cast<char*>(AVR309_MODULE_LIBRARY_PATH),
                         nullptr};
    child_ = fork();
    if (child_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // If the child kept its copy of this write end, it would never see end of input when End
        // closes toChild_.
        close(in[1]);
        close(out[0]);
        execve(AVR309_ENTRY_CLIENT_PATH, arguments, environment.data());
        // Reached only when execve fails; End then reports exit code 127.
        _exit(127);
    }
    close(in[0]);
    // With the parent's copy closed, read returns 0 once the child is gone, instead of waiting out
    // the guard.
    close(out[1]);
    close(err);
    toChild_ = in[1];
    fromChild_ = out[0];
}

LibraryProcess::~LibraryProcess() {
    if (toChild_ >= 0) close(toChild_);
    // After End child_ is -1, and kill with -1 would signal every process this one may signal.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
    if (!errFile_.empty()) unlink(errFile_.c_str());
}

std::string LibraryProcess::Line(const std::string& command) {
    const std::string line = command + "\n";
    if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("the library's process does not take '" + command + "'");
    }
    // One deadline for the whole answer, however many reads it arrives in.
    const Clock::time_point giveUp = Clock::now() + kAnswerGuard;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return answer;
        }
        pollfd ready{fromChild_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        char buffer[256];
        // A timeout, a failed poll and a closed pipe all give a count of 0 or less and throw
        // below.
        const ssize_t count = left.count() > 0 && poll(&ready, 1, static_cast<int>(left.count())) == 1
                                  ? read(fromChild_, buffer, sizeof buffer)
                                  : 0;
        if (count <= 0) throw std::runtime_error("the library's process did not answer '" + command + "'");
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

EntryAnswer LibraryProcess::Ask(const std::string& command) {
    std::istringstream words(Line(command));
    // Only reads and polls carry a byte: "0 52 130" is result 0, byte 52, 130 microseconds, while
    // a send answers "0 130". The null forms match the prefix too.
    const bool reads = command.rfind("read", 0) == 0 || command.rfind("poll", 0) == 0;
    EntryAnswer answer;
    unsigned byte = 0;
    long long micros = 0;
    words >> answer.result;
    if (reads) words >> byte;
    words >> micros;
    if (!words) throw std::runtime_error("the library's process answered '" + command + "' out of form");
    answer.byte = static_cast<std::uint8_t>(byte);
    answer.took = std::chrono::microseconds(micros);
    return answer;
}

EntryAnswer LibraryProcess::Send(std::uint8_t data) { return Ask("send " + std::to_string(data)); }

EntryAnswer LibraryProcess::Write(std::uint16_t address, std::uint8_t data) {
    return Ask("write " + std::to_string(address) + " " + std::to_string(data));
}

EntryAnswer LibraryProcess::Read(std::uint16_t address) { return Ask("read " + std::to_string(address)); }

EntryAnswer LibraryProcess::Poll() { return Ask("poll"); }

EntryAnswer LibraryProcess::ReadIntoNull(std::uint16_t address) {
    return Ask("read " + std::to_string(address) + " null");
}

EntryAnswer LibraryProcess::PollIntoNull() { return Ask("poll null"); }

// Polls at least once, even for polls of 0. With 40 polls there are 39 pauses, about 5 s; the last
// answer may still differ from result, so callers check it.
EntryAnswer LibraryProcess::PollUntil(std::int32_t result, int polls) {
    EntryAnswer answer = Poll();
    for (int i = 1; i < polls && answer.result != result; ++i) {
        std::this_thread::sleep_for(kTick);
        answer = Poll();
    }
    return answer;
}

void LibraryProcess::Unload() {
    if (Line("close") != "closed") throw std::runtime_error("the library's process did not unload it");
}

ProcessEnd LibraryProcess::End() {
    ProcessEnd end;
    const Clock::time_point ending = Clock::now();
    close(toChild_);
    toChild_ = -1;
    int status = 0;
    // WNOHANG gives 0 while the child runs; checking every millisecond keeps took close to the
    // real end.
    while (waitpid(child_, &status, WNOHANG) == 0) {
        if (Clock::now() - ending > kEndGuard) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ending);
    // Already reaped, so the destructor must not signal a pid the system may have reused.
    child_ = -1;
    // A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(errFile_);
    std::ostringstream text;
    text << err.rdbuf();
    end.err = text.str();
    return end;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const Clock::time_point giveUp = Clock::now() + 5s;
    // The condition is tested before the deadline, so it runs at least once and a late success
    // still counts.
    while (!condition()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace kestrane::usb::hardware::testing
