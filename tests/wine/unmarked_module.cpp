// A module library without our emulator's mark, as the vendor's AVR309.dll
// is: the panel shows its credit line on it, not "EMULATOR". Its EEPROM is
// erased and kept in memory; every call is appended to the file that
// KESTRANE_STAND_IN_CALLS names, so a test can see that it was this library
// the panel loaded.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::array<std::uint8_t, 512> eeprom = [] {
    std::array<std::uint8_t, 512> erased{};
    erased.fill(255);
    return erased;
}();

void Record(const char* entry, unsigned argument) {
    const char* path = std::getenv("KESTRANE_STAND_IN_CALLS");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %u\n", entry, argument);
        std::fclose(file);
    }
}

}  // namespace

#define STAND_IN_ENTRY extern "C" __declspec(dllexport) std::int32_t __stdcall

STAND_IN_ENTRY DoRS232Send(std::uint8_t data) {
    Record("DoRS232Send", data);
    return 0;
}

STAND_IN_ENTRY DoEEPROMWrite(std::uint16_t address, std::uint8_t data) {
    Record("DoEEPROMWrite", address);
    if (address >= eeprom.size()) return 3;
    eeprom[address] = data;
    return 0;
}

STAND_IN_ENTRY DoEEPROMRead(std::uint16_t address, std::uint8_t* data) {
    Record("DoEEPROMRead", address);
    if (address >= eeprom.size() || data == nullptr) return 3;
    *data = eeprom[address];
    return 0;
}

STAND_IN_ENTRY DoGetInDataPort(std::uint8_t* data) {
    Record("DoGetInDataPort", 0);
    if (data == nullptr) return 3;
    *data = 0;
    return 0;
}
