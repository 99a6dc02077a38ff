// A module library that does nothing, under the module library's file name,
// so that what the panel costs is measured without a module's own: every
// entry answers at once that it was done, the EEPROM (in memory) holds the
// channel "45", and the input port reads 0. The window's timer is the only
// caller of DoGetInDataPort, so its first call marks the first tick
// (bench/tick_mark.h).
#include <array>
#include <cstdint>

#include "bench/tick_mark.h"

#define QUIET_ENTRY extern "C" __attribute__((visibility("default"))) std::int32_t

namespace {

constexpr std::int32_t kDone = 0;
constexpr std::int32_t kRefused = 3;  // the module's answer to an address or buffer it cannot use

std::array<std::uint8_t, 512> eeprom = [] {
    std::array<std::uint8_t, 512> cells{};
    cells.fill(255);
    cells[0] = '4';
    cells[1] = '5';
    return cells;
}();

}  // namespace

QUIET_ENTRY DoRS232Send(std::uint8_t) { return kDone; }

QUIET_ENTRY DoEEPROMWrite(std::uint16_t address, std::uint8_t data) {
    if (address >= eeprom.size()) return kRefused;
    eeprom[address] = data;
    return kDone;
}

QUIET_ENTRY DoEEPROMRead(std::uint16_t address, std::uint8_t* data) {
    if (address >= eeprom.size() || data == nullptr) return kRefused;
    *data = eeprom[address];
    return kDone;
}

QUIET_ENTRY DoGetInDataPort(std::uint8_t* data) {
    kestrane::bench::MarkFirstTick();
    if (data == nullptr) return kRefused;
    *data = 0;
    return kDone;
}
