/*
 * Sets up an isolated emulator for each test and reaches it in two ways, through the library's
 * entries in this process and through the bench tool as a child process. EmulatorTest makes a
 * temporary folder, names a state folder inside it in the environment and then loads the library,
 * so that both sides work on the same files. That state folder is all they share, and it is what
 * ReloadLibrary relies on to show what was really stored. The file and snapshot helpers look at
 * the folder directly, without going through either side.
 */
#include "tests/usb/emulator/emulator_test_support.h"

#include "tests/support/child_process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrane::usb::emulator::testing {

namespace fs = std::filesystem;

namespace {

// The entry types come from the declarations in the protocol header, but dlsym checks just the
// name, so a library built with another signature would not be noticed here.
template <typename Entry>
Entry Resolve(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("library lacks ") + name);
    return reinterpret_cast<Entry>(symbol);
}

}  // namespace

LoadedLibrary::LoadedLibrary() {
    // RTLD_NOW binds every symbol at once, so an unresolved one fails here and not in the middle
    // of a test. RTLD_LOCAL keeps the library's symbols out of the process's global lookup.
    handle_ = dlopen(AVR309_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
    send = Resolve<decltype(send)>(handle_, "DoRS232Send");
    eepromWrite = Resolve<decltype(eepromWrite)>(handle_, "DoEEPROMWrite");
    eepromRead = Resolve<decltype(eepromRead)>(handle_, "DoEEPROMRead");
    inPort = Resolve<decltype(inPort)>(handle_, "DoGetInDataPort");
    infraCode = Resolve<decltype(infraCode)>(handle_, "DoGetInfraCode");
    setDirection = Resolve<decltype(setDirection)>(handle_, "DoSetDataPortDirection");
    getDirection = Resolve<decltype(getDirection)>(handle_, "DoGetDataPortDirection");
    setOutPort = Resolve<decltype(setOutPort)>(handle_, "DoSetOutDataPort");
    getOutPort = Resolve<decltype(getOutPort)>(handle_, "DoGetOutDataPort");
}

LoadedLibrary::~LoadedLibrary() { dlclose(handle_); }

bool LoadedLibrary::IsUnloaded() {
    // RTLD_NOLOAD gives a handle only if the library is still resident. That handle counts as a
    // reference of its own and must be closed again, or the check itself would keep the library
    // loaded.
    void* handle = dlopen(AVR309_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return true;
    dlclose(handle);
    return false;
}

ToolRun RunTool(const std::vector<std::string>& arguments) {
    return kestrane::testing::RunChild(AVR309_TOOL_PATH, arguments);
}

ToolRun RunToolWith(const std::vector<std::string>& arguments, const kestrane::testing::EnvironmentChanges& changes,
                    const fs::path& cwd, bool unprivileged) {
    // The command line grows from the outside in: timeout 10, then setpriv if needed, then the
    // tool and its arguments, each program starting the next.
    std::vector<std::string> wrapped{"10"};
    // Changing user needs root. A test run by an ordinary user already lacks root's rights, so the
    // flag then changes nothing.
    if (unprivileged && geteuid() == 0) {
        wrapped.insert(wrapped.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    wrapped.push_back(AVR309_TOOL_PATH);
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return kestrane::testing::RunChild("/usr/bin/timeout", wrapped, cwd, changes);
}

FolderSnapshot SnapshotOf(const fs::path& folder) {
    FolderSnapshot snapshot;
    if (!fs::exists(folder)) return snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Folders get an entry as well, so one that appears or vanishes makes two snapshots differ
        // even when it is empty.
        snapshot[name] = entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<not a file>");
    }
    return snapshot;
}

// A missing file reads as an empty string; a test that must tell the two apart checks for
// existence first.
std::string ReadFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream is closed on return, so a child process started next sees
// all of it.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

std::uint64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 12 s and 5 ns give 12,000,000,005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The order is part of the contract: the fault tests find each entry's expected result by its
// index here.
const std::array<EntryCall, 9> kEveryEntry = {{
    {"DoRS232Send", [](LoadedLibrary& lib, std::uint8_t&) { return lib.send(83); }},
    {"DoEEPROMWrite", [](LoadedLibrary& lib, std::uint8_t&) { return lib.eepromWrite(0, 52); }},
    {"DoEEPROMRead", [](LoadedLibrary& lib, std::uint8_t& byte) { return lib.eepromRead(0, &byte); }},
    {"DoGetInDataPort", [](LoadedLibrary& lib, std::uint8_t& byte) { return lib.inPort(&byte); }},
    {"DoGetInfraCode", [](LoadedLibrary& lib, std::uint8_t& byte) { return lib.infraCode(&byte); }},
    {"DoSetDataPortDirection", [](LoadedLibrary& lib, std::uint8_t&) { return lib.setDirection(0xFF); }},
    {"DoGetDataPortDirection", [](LoadedLibrary& lib, std::uint8_t& byte) { return lib.getDirection(&byte); }},
    {"DoSetOutDataPort", [](LoadedLibrary& lib, std::uint8_t&) { return lib.setOutPort(0x81); }},
    {"DoGetOutDataPort", [](LoadedLibrary& lib, std::uint8_t& byte) { return lib.getOutPort(&byte); }},
}};

void EmulatorTest::SetUp() {
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "avr309-emulator-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "cannot make a temporary folder";
    scratch_ = pattern;
    // Nested and missing: the library and the tool create it with parents.
    stateFolder_ = scratch_ / "state" / "avr309-emulator";
    setenv("AVR309_EMULATOR_DIR", stateFolder_.c_str(), 1);
    // A limit inherited from the caller's environment would make the records rotate in tests that
    // count lines.
    unsetenv("AVR309_EMULATOR_RECORD_LIMIT");
    library_.emplace();
}

void EmulatorTest::TearDown() {
    // The library is closed before its folder is removed. An error while removing is dropped, so
    // leftovers do not fail a test that passed.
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
    // An ASSERT cannot be used in a function that returns a value, so after a failure the test
    // goes on with whatever the tool printed.
    EXPECT_EQ(run.exitCode, 0) << "tool " << (arguments.empty() ? "" : arguments[0]) << ": " << run.err;
    return run.out;
}

}  // namespace kestrane::usb::emulator::testing
