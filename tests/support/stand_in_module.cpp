// A stand-in for the module library, built under its file name for tests
// that need a library other than the emulator. Each build chooses with
// compile definitions (stand_in_module.cmake):
//   STAND_IN_ANSWER=N              what every entry returns (default 0)
//   STAND_IN_EEPROM_FILL=N         every EEPROM cell at load (default 255, erased)
//   STAND_IN_EEPROM_TEXT="45"      the first cells at load
//   STAND_IN_WITHOUT_SEND          no DoRS232Send entry
//   STAND_IN_WITHOUT_EEPROM_WRITE  no DoEEPROMWrite entry
//   STAND_IN_WITHOUT_EEPROM_READ   no DoEEPROMRead entry
//   STAND_IN_WITHOUT_IN_PORT       no DoGetInDataPort entry
//   STAND_IN_MARKS_MAPPING=1       appends "mapped" to the file that
//                                  KESTRANE_DECOY_MARKER names as soon as it
//                                  is mapped: mapping runs its initialisers,
//                                  so the mark shows a library that was mapped
//                                  at all, even one refused afterwards
//   STAND_IN_RECORDS_CALLS=1       appends "ENTRY ARGUMENT" for every call to
//                                  the file that KESTRANE_STAND_IN_CALLS names
//   STAND_IN_DECORATED=1           (Windows) every entry under its decorated
//                                  name only (DoRS232Send@4), as a 32-bit
//                                  __stdcall build exports it unless told to
//                                  export the plain names; the 64-bit build
//                                  takes the same names by hand
// The EEPROM is kept in memory: writes are read back in the same process.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define STAND_IN_ENTRY extern "C" __declspec(dllexport) std::int32_t __stdcall
#else
#define STAND_IN_ENTRY extern "C" __attribute__((visibility("default"))) std::int32_t
#endif

#ifndef STAND_IN_DECORATED
#define STAND_IN_DECORATED 0
#endif
// The 32-bit build decorates by itself (stand_in_module.cmake leaves out
// --kill-at); x86-64 has no __stdcall names, so they are given.
#if STAND_IN_DECORATED && defined(_WIN64)
#define STAND_IN_NAME(entry, bytes) __asm__(#entry "@" #bytes)
#else
#define STAND_IN_NAME(entry, bytes)
#endif

#ifndef STAND_IN_ANSWER
#define STAND_IN_ANSWER 0
#endif
#ifndef STAND_IN_EEPROM_FILL
#define STAND_IN_EEPROM_FILL 255
#endif
#ifndef STAND_IN_EEPROM_TEXT
#define STAND_IN_EEPROM_TEXT ""
#endif
#ifndef STAND_IN_MARKS_MAPPING
#define STAND_IN_MARKS_MAPPING 0
#endif
#ifndef STAND_IN_RECORDS_CALLS
#define STAND_IN_RECORDS_CALLS 0
#endif

namespace {

constexpr std::int32_t kAnswer = STAND_IN_ANSWER;
constexpr bool kMarksMapping = STAND_IN_MARKS_MAPPING;
constexpr bool kRecordsCalls = STAND_IN_RECORDS_CALLS;
// The module's own answer to an address or buffer it cannot use.
constexpr std::int32_t kRefused = 3;

std::array<std::uint8_t, 512> eeprom = [] {
    std::array<std::uint8_t, 512> cells{};
    cells.fill(STAND_IN_EEPROM_FILL);
    constexpr std::string_view kText = STAND_IN_EEPROM_TEXT;
    std::copy(kText.begin(), kText.end(), cells.begin());
    return cells;
}();

// Appends the line to the file that the environment variable names, if any.
void AppendLine(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

void Record(const char* entry, unsigned argument) {
    if constexpr (kRecordsCalls) AppendLine("KESTRANE_STAND_IN_CALLS", entry + (" " + std::to_string(argument)));
}

struct LeavesMarker {
    LeavesMarker() {
        if constexpr (kMarksMapping) AppendLine("KESTRANE_DECOY_MARKER", "mapped");
    }
};

const LeavesMarker leavesMarker;

}  // namespace

#ifndef STAND_IN_WITHOUT_SEND
STAND_IN_ENTRY DoRS232Send(std::uint8_t data) STAND_IN_NAME(DoRS232Send, 4);
STAND_IN_ENTRY DoRS232Send(std::uint8_t data) {
    Record("DoRS232Send", data);
    return kAnswer;
}
#endif

#ifndef STAND_IN_WITHOUT_EEPROM_WRITE
STAND_IN_ENTRY DoEEPROMWrite(std::uint16_t address, std::uint8_t data) STAND_IN_NAME(DoEEPROMWrite, 8);
STAND_IN_ENTRY DoEEPROMWrite(std::uint16_t address, std::uint8_t data) {
    Record("DoEEPROMWrite", address);
    if (address >= eeprom.size()) return kRefused;
    eeprom[address] = data;
    return kAnswer;
}
#endif

#ifndef STAND_IN_WITHOUT_EEPROM_READ
STAND_IN_ENTRY DoEEPROMRead(std::uint16_t address, std::uint8_t* data) STAND_IN_NAME(DoEEPROMRead, 8);
STAND_IN_ENTRY DoEEPROMRead(std::uint16_t address, std::uint8_t* data) {
    Record("DoEEPROMRead", address);
    if (address >= eeprom.size() || data == nullptr) return kRefused;
    *data = eeprom[address];
    return kAnswer;
}
#endif

#ifndef STAND_IN_WITHOUT_IN_PORT
STAND_IN_ENTRY DoGetInDataPort(std::uint8_t* data) STAND_IN_NAME(DoGetInDataPort, 4);
STAND_IN_ENTRY DoGetInDataPort(std::uint8_t* data) {
    Record("DoGetInDataPort", 0);
    if (data == nullptr) return kRefused;
    *data = 0;
    return kAnswer;
}
#endif
