// A module library that lacks DoEEPROMWrite, as an old or wrong AVR309 might.
// Its EEPROM holds "45"; every call is appended to the file that
// KESTRANE_STAND_IN_CALLS names, so a test can see what reached it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Record(const char* entry, int argument) {
    const char* path = std::getenv("KESTRANE_STAND_IN_CALLS");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %d\n", entry, argument);
        std::fclose(file);
    }
}

}  // namespace

STAND_IN_EXPORT std::int32_t DoRS232Send(std::uint8_t data) {
    Record("DoRS232Send", data);
    return 0;
}

STAND_IN_EXPORT std::int32_t DoEEPROMRead(std::uint16_t address, std::uint8_t* data) {
    Record("DoEEPROMRead", address);
    *data = address == 0 ? '4' : '5';
    return 0;
}

STAND_IN_EXPORT std::int32_t DoGetInDataPort(std::uint8_t* data) {
    Record("DoGetInDataPort", *data);
    return 0;
}
