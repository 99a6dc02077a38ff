// Two stand-ins for the module library, built under its file name into their
// own folders: a partial one that lacks the input-port entry, and a decoy
// that answers 77 to everything so a test can tell when it was loaded. The
// decoy's initialiser also leaves a marker file (named by
// KESTRANE_DECOY_MARKER): mapping it at all runs code, so the marker shows
// whether it was ever mapped, even when it was refused afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef DECOY_MODULE
constexpr std::int32_t kAnswer = 77;

namespace {

struct LeavesMarker {
    LeavesMarker() {
        const char* marker = std::getenv("KESTRANE_DECOY_MARKER");
        if (marker == nullptr) return;
        if (std::FILE* file = std::fopen(marker, "a")) {
            std::fputs("mapped\n", file);
            std::fclose(file);
        }
    }
};

const LeavesMarker leavesMarker;

}  // namespace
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
