// The built libAVR309.so in a process of its own, loaded as the panel loads
// it: one entry call per line read on stdin, answered by one line on stdout.
// Run with the umockdev preload and the test's UMOCKDEV_DIR, so the test's
// mock bus serves it. Its stderr is the library's.
//
//   send BYTE | write ADDRESS BYTE      ->  RESULT MICROSECONDS
//   read ADDRESS | poll                 ->  RESULT BYTE MICROSECONDS
//   read ADDRESS null | poll null       ->  the same call with a null pointer
//   close                               ->  "closed": the library unloaded with dlclose
// At the end of stdin it returns from main, so the process ends as the
// panel's does. A byte the call left alone reads 165.
//
// usage: module_entry_client LIBRARY

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using InPortEntry = std::int32_t (*)(std::uint8_t*);
using ReadEntry = std::int32_t (*)(std::uint16_t, std::uint8_t*);
using WriteEntry = std::int32_t (*)(std::uint16_t, std::uint8_t);
using SendEntry = std::int32_t (*)(std::uint8_t);

constexpr unsigned kUntouched = 165;

template <typename Entry>
Entry Find(void* library, const char* name) {
    return reinterpret_cast<Entry>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: module_entry_client LIBRARY\n";
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "module_entry_client: " << dlerror() << '\n';
        return 1;
    }
    const auto inPort = Find<InPortEntry>(library, "DoGetInDataPort");
    const auto read = Find<ReadEntry>(library, "DoEEPROMRead");
    const auto write = Find<WriteEntry>(library, "DoEEPROMWrite");
    const auto send = Find<SendEntry>(library, "DoRS232Send");
    if (!inPort || !read || !write || !send) {
        std::cerr << "module_entry_client: an entry is missing\n";
        return 1;
    }

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        std::string pointer;
        unsigned first = 0;
        unsigned second = 0;
        words >> command;
        std::uint8_t byte = kUntouched;
        std::int32_t result = -1;
        bool reads = false;
        const auto start = std::chrono::steady_clock::now();
        if (command == "send" && words >> first) {
            result = send(static_cast<std::uint8_t>(first));
        } else if (command == "write" && words >> first >> second) {
            result = write(static_cast<std::uint16_t>(first), static_cast<std::uint8_t>(second));
        } else if (command == "read" && words >> first) {
            words >> pointer;
            result = read(static_cast<std::uint16_t>(first), pointer == "null" ? nullptr : &byte);
            reads = true;
        } else if (command == "poll") {
            words >> pointer;
            result = inPort(pointer == "null" ? nullptr : &byte);
            reads = true;
        } else if (command == "close") {
            dlclose(library);
            std::cout << "closed" << std::endl;
            continue;
        } else {
            std::cout << "unknown command" << std::endl;
            continue;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::cout << result;
        if (reads) std::cout << ' ' << unsigned{byte};
        std::cout << ' ' << took.count() << std::endl;
    }
    return 0;
}
