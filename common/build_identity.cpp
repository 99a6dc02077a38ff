#include "common/build_identity.h"

namespace kestrane::common {

std::string_view BuildPlatform() {
#ifdef _WIN32
    return "Windows";
#else
    return "Linux";
#endif
}

std::string_view BuildArchitecture() {
#if defined(_WIN32)
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
#elif defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i686";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "armv7l";
#else
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
#endif
}

std::string BuildIdentity() { return std::string(BuildPlatform()) + ", " + std::string(BuildArchitecture()); }

std::string VersionLine(std::string_view program, std::string_view version) {
    return std::string(program) + " " + std::string(version) + " (" + BuildIdentity() + ")";
}

std::string WindowCaption(std::string_view name) {
#ifdef _WIN32
    return std::string(name) + " (" + std::string(BuildArchitecture()) + ")";
#else
    return std::string(name);
#endif
}

}  // namespace kestrane::common
