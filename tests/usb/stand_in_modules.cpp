// Two stand-ins for the module library, built under its file name into their
// own folders: a partial one that lacks the input-port entry, and a decoy
// that answers 77 to everything so a test can tell when it was loaded.
#include <cstdint>

#if defined(_WIN32)
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef DECOY_MODULE
constexpr std::int32_t kAnswer = 77;
#else
constexpr std::int32_t kAnswer = 0;
#endif

STAND_IN_EXPORT std::int32_t DoRS232Send(std::uint8_t) { return kAnswer; }
STAND_IN_EXPORT std::int32_t DoEEPROMWrite(std::uint16_t, std::uint8_t) { return kAnswer; }
STAND_IN_EXPORT std::int32_t DoEEPROMRead(std::uint16_t, std::uint8_t* data) {
    *data = 42;
    return kAnswer;
}
#ifdef DECOY_MODULE
STAND_IN_EXPORT std::int32_t DoGetInDataPort(std::uint8_t*) { return kAnswer; }
#endif
