/*
 * Names the processor architecture the compiler targets, chosen by its predefined macros, so an
 * i686 program on a 64-bit machine still says i686.
 */
#include "common/build_identity.h"

namespace kestrane::common {

std::string BuildArchitecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
    return "arm";
#else
    return "unknown architecture";
#endif
}

}  // namespace kestrane::common
