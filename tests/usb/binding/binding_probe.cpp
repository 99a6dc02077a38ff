// Runs calls through the module binding, one per argument, and prints each
// result: bind, send:N, write:A:N, read:A, poll, path, emulator. A first argument
// of --emulator or --file=PATH chooses the library as the panel's command
// line does. A binding error is printed as "error: <message>" with exit
// status 3, as the panel would stop on it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "usb/binding/avr309_library.h"

namespace {

using kestrane::usb::binding::Avr309Library;
using kestrane::usb::binding::ModuleLibraryChoice;
using kestrane::usb::binding::ModuleLibraryError;

std::uint8_t Byte(const std::string& text) { return static_cast<std::uint8_t>(std::stoi(text)); }

ModuleLibraryChoice ChoiceFrom(int argc, char** argv, int& firstCall) {
    firstCall = 1;
    if (argc < 2) return {};
    const std::string first = argv[1];
    if (first == "--emulator") {
        firstCall = 2;
        return ModuleLibraryChoice::Emulator();
    }
    if (first.rfind("--file=", 0) == 0) {
        firstCall = 2;
        return ModuleLibraryChoice::ExactFile(first.substr(7));
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    int firstCall = 1;
    Avr309Library library(ChoiceFrom(argc, argv, firstCall));
    try {
        for (int i = firstCall; i < argc; ++i) {
            const std::string call = argv[i];
            const auto colon = call.find(':');
            const std::string verb = call.substr(0, colon);
            const std::string rest = colon == std::string::npos ? "" : call.substr(colon + 1);
            if (verb == "bind") {
                library.Bind();
                std::printf("bound\n");
            } else if (verb == "send") {
                std::printf("send -> %d\n", library.DoRS232Send(Byte(rest)).code);
            } else if (verb == "write") {
                const auto second = rest.find(':');
                std::printf("write -> %d\n",
                            library.DoEEPROMWrite(Byte(rest.substr(0, second)), Byte(rest.substr(second + 1))).code);
            } else if (verb == "read") {
                std::uint8_t data = 0;
                const int result = library.DoEEPROMRead(Byte(rest), data).code;
                std::printf("read -> %d %d\n", result, data);
            } else if (verb == "poll") {
                std::uint8_t data = 0;
                std::printf("poll -> %d\n", library.DoGetInDataPort(data).code);
            } else if (verb == "emulator") {
                std::printf("emulator %s\n", library.IsEmulator() ? "yes" : "no");
            } else if (verb == "path") {
                std::printf("path %s\n", library.LoadedPath().c_str());
            } else {
                std::fprintf(stderr, "unknown call %s\n", call.c_str());
                return 2;
            }
            std::fflush(stdout);
        }
    } catch (const ModuleLibraryError& error) {
        std::printf("error: %s\n", error.what());
        return 3;
    }
    return 0;
}
