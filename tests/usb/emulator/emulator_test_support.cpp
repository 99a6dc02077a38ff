#include "tests/usb/emulator/emulator_test_support.h"

#include "tests/support/child_process.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace avr309emu::testing {

namespace fs = std::filesystem;

namespace {

constexpr int kLineGuardMs = 30'000;

template <typename Entry>
Entry Resolve(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("library lacks ") + name);
    return reinterpret_cast<Entry>(symbol);
}

// argv for execv: the tool, then the arguments.
std::vector<char*> ToolArgv(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(AVR309_TOOL_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

LoadedLibrary::LoadedLibrary() {
    handle_ = dlopen(AVR309_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
    send = Resolve<decltype(send)>(handle_, "DoRS232Send");
    eeprom_write = Resolve<decltype(eeprom_write)>(handle_, "DoEEPROMWrite");
    eeprom_read = Resolve<decltype(eeprom_read)>(handle_, "DoEEPROMRead");
    in_port = Resolve<decltype(in_port)>(handle_, "DoGetInDataPort");
    infra_code = Resolve<decltype(infra_code)>(handle_, "DoGetInfraCode");
    set_direction = Resolve<decltype(set_direction)>(handle_, "DoSetDataPortDirection");
    get_direction = Resolve<decltype(get_direction)>(handle_, "DoGetDataPortDirection");
    set_out_port = Resolve<decltype(set_out_port)>(handle_, "DoSetOutDataPort");
    get_out_port = Resolve<decltype(get_out_port)>(handle_, "DoGetOutDataPort");
}

LoadedLibrary::~LoadedLibrary() { dlclose(handle_); }

bool LoadedLibrary::IsUnloaded() {
    void* handle = dlopen(AVR309_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return true;
    dlclose(handle);
    return false;
}

ToolRun RunTool(const std::vector<std::string>& arguments) {
    kestrane::testing::ChildRun run = kestrane::testing::RunChild(AVR309_TOOL_PATH, arguments);
    return {run.exitCode, std::move(run.out), std::move(run.err)};
}

RunningTool::RunningTool(const std::vector<std::string>& arguments) {
    int output_pipe[2];
    if (pipe(output_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = ToolArgv(arguments);
    child_ = fork();
    if (child_ == 0) {
        dup2(output_pipe[1], STDOUT_FILENO);
        dup2(output_pipe[1], STDERR_FILENO);
        close(output_pipe[0]);
        execv(AVR309_TOOL_PATH, argv.data());
        _exit(127);
    }
    close(output_pipe[1]);
    output_ = output_pipe[0];
}

RunningTool::~RunningTool() {
    kill(child_, SIGTERM);
    waitpid(child_, nullptr, 0);
    close(output_);
}

std::optional<std::string> RunningTool::NextLine() {
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd waiting{output_, POLLIN, 0};
        if (poll(&waiting, 1, kLineGuardMs) <= 0) return std::nullopt;
        if (!kestrane::testing::ReadAvailable(output_, pending_)) return std::nullopt;
    }
}

FolderSnapshot SnapshotOf(const fs::path& folder) {
    FolderSnapshot snapshot;
    if (!fs::exists(folder)) return snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        snapshot[name] = entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<not a file>");
    }
    return snapshot;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

std::uint64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void EmulatorTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "avr309-emulator-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "cannot make a temporary folder";
    scratch_ = pattern;
    // Nested and missing: the library and the tool create it with parents.
    state_folder_ = scratch_ / "state" / "avr309-emulator";
    setenv("AVR309_EMULATOR_DIR", state_folder_.c_str(), 1);
    unsetenv("AVR309_EMULATOR_RECORD_LIMIT");
    library_.emplace();
}

void EmulatorTest::TearDown() {
    library_.reset();
    unsetenv("AVR309_EMULATOR_DIR");
    unsetenv("AVR309_EMULATOR_RECORD_LIMIT");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
}

void EmulatorTest::ReloadLibrary() {
    library_.reset();
    // Otherwise the reload would keep the old copy and prove nothing.
    ASSERT_TRUE(LoadedLibrary::IsUnloaded());
    library_.emplace();
}

std::string EmulatorTest::Tool(const std::vector<std::string>& arguments) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exit_code, 0) << "tool " << (arguments.empty() ? "" : arguments[0]) << ": " << run.err;
    return run.out;
}

}  // namespace avr309emu::testing
