// The fake module on a mock bus, for a test script: the bus lives as long as
// this program, and other programs started with the same UMOCKDEV_DIR and
// the umockdev preload reach the module through it. Run under
// umockdev-wrapper. One command a line on stdin, one line of answer each:
//   wire      the requests so far, "REQUEST:VALUE:INDEX" each, space-separated
//   serial    the serial bytes so far, space-separated
//   eeprom    the channel record: the bytes at EEPROM addresses 0 and 1
//   polls     how many data port reads (request 7) the module has answered
//   unplug    the module leaves the bus
//   plug      the module comes back, at the next device number
//   quit
// The first line out is "ready UMOCKDEV_DIR=<folder>".
//
// usage: mock_module_server [EEPROM0 EEPROM1]

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tests/support/mock_bus.h"
#include "usb/protocol/module_protocol.h"

using namespace kestrane::testing;

int main(int argc, char** argv) {
    if (!MockIsActive()) {
        std::cerr << "mock_module_server: the umockdev preload is not active; run it under umockdev-wrapper\n";
        return 1;
    }
    FakeModule module;  // outlives the bus, whose worker thread may still hand it a request
    MockBus bus;
    if (argc == 3) {
        module.SetEeprom(0, static_cast<std::uint8_t>(std::atoi(argv[1])));
        module.SetEeprom(1, static_cast<std::uint8_t>(std::atoi(argv[2])));
    }
    int device = 2;
    std::optional<Plugged> plugged = bus.Plug(module, 1, device);
    const char* folder = std::getenv("UMOCKDEV_DIR");
    std::cout << "ready UMOCKDEV_DIR=" << (folder ? folder : "") << std::endl;

    for (std::string command; std::getline(std::cin, command);) {
        std::string answer;
        if (command == "wire") {
            for (const WireRequest& request : module.Wire()) {
                answer += (answer.empty() ? "" : " ") + std::to_string(request.request) + ":" +
                          std::to_string(request.value) + ":" + std::to_string(request.index);
            }
        } else if (command == "serial") {
            for (const std::uint8_t byte : module.Serial())
                answer += (answer.empty() ? "" : " ") + std::to_string(byte);
        } else if (command == "eeprom") {
            answer = std::to_string(module.Eeprom(0)) + " " + std::to_string(module.Eeprom(1));
        } else if (command == "polls") {
            int polls = 0;
            for (const WireRequest& request : module.Wire())
                polls +=
                    request.request == static_cast<std::uint8_t>(kestrane::usb::protocol::Request::kInPort) ? 1 : 0;
            answer = std::to_string(polls);
        } else if (command == "unplug") {
            if (plugged) bus.Unplug(*plugged);
            plugged.reset();
            answer = "unplugged";
        } else if (command == "plug") {
            if (!plugged) plugged = bus.Plug(module, 1, ++device);
            answer = "plugged as 1:" + std::to_string(device);
        } else if (command == "quit") {
            break;
        } else {
            answer = "unknown command";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
