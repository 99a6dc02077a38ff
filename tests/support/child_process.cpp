/*
 * Starts programs with fork and execv and reads what they print through pipes. RunChild drains
 * stdout and stderr until both close, then reaps the child and turns its status into one number;
 * RunningChild leaves the program running and hands out its merged output line by line. Both build
 * the argument array before the fork and read through ReadAvailable, which appends whatever piece
 * the pipe gives.
 */
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kestrane::testing {
namespace {

// Exit codes of the forked child when it does not get as far as the program. A program that itself
// exits with one of them looks the same.
constexpr int kCannotChangeFolder = 120;
constexpr int kCannotStart = 127;
constexpr int kLineGuardMs = 30'000;

// The pointers lead into program and arguments, so both must outlive the array. execv finds the
// end by the closing null.
std::vector<char*> ArgvOf(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool ReadAvailable(int descriptor, std::string& into) {
    char buffer[4096];
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    // Zero is the end of the output, a negative count an error; both stop the reader.
    if (count <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
}

ChildRun RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& cwd, const EnvironmentChanges& environment) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = ArgvOf(program, arguments);

    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(kCannotChangeFolder);
        for (const auto& [name, value] : environment) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(kCannotStart);
    }
    // While the parent keeps a write end open, its pipe never reports the end and the loop below
    // would not finish.
    close(outPipe[1]);
    close(errPipe[1]);

    // Both pipes are drained together, so a child that fills one cannot stall.
    ChildRun run;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        // poll ignores a negative descriptor and leaves its revents at zero, so a closed pipe
        // drops out.
        pollfd waiting[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) break;
        // A hangup counts too: with no data left, the read gives zero and closes this side.
        if (waiting[0].revents != 0) outOpen = ReadAvailable(outPipe[0], run.out);
        if (waiting[1].revents != 0) errOpen = ReadAvailable(errPipe[0], run.err);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by SIGKILL, signal 9, gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

RunningChild::RunningChild(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    int outputPipe[2];
    if (pipe(outputPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = ArgvOf(program, arguments);
    child_ = fork();
    if (child_ == 0) {
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(outputPipe[1], STDERR_FILENO);
        close(outputPipe[0]);
        execv(program.c_str(), argv.data());
        _exit(kCannotStart);
    }
    close(outputPipe[1]);
    output_ = outputPipe[0];
}

RunningChild::~RunningChild() {
    kill(child_, SIGTERM);
    waitpid(child_, nullptr, 0);
    close(output_);
}

std::optional<std::string> RunningChild::NextLine() {
    for (;;) {
        // One read can bring several lines, so buffered ones go out before the pipe is polled
        // again.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd waiting{output_, POLLIN, 0};
        // The guard starts anew with each poll, so a line coming in pieces may take longer in all.
        if (poll(&waiting, 1, kLineGuardMs) <= 0) return std::nullopt;
        if (!ReadAvailable(output_, pending_)) return std::nullopt;
    }
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a".
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace kestrane::testing
