// The build's identity as the caption, --version and the station log name it.

#include "common/build_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrane::common {
namespace {

TEST(BuildIdentity, NamesThePlatformAndTheArchitectureItWasBuiltFor) {
#if defined(_WIN32)
    EXPECT_EQ(BuildIdentity(), sizeof(void*) == 8 ? "Windows, 64-bit" : "Windows, 32-bit");
#elif defined(__x86_64__)
    EXPECT_EQ(BuildIdentity(), "Linux, x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(BuildIdentity(), "Linux, aarch64");
#else
    EXPECT_EQ(BuildIdentity(), "Linux, " + std::string(BuildArchitecture()));
    EXPECT_FALSE(BuildArchitecture().empty());
#endif
}

TEST(BuildIdentity, TheVersionLineAndTheCaptionCarryIt) {
    const std::string architecture(BuildArchitecture());
    EXPECT_EQ(VersionLine("kestrane-log", "3.05"), "kestrane-log 3.05 (" + BuildIdentity() + ")");
#ifdef _WIN32
    EXPECT_EQ(WindowCaption("Kestrane"), "Kestrane (" + architecture + ")");
#else
    EXPECT_EQ(WindowCaption("Kestrane"), "Kestrane");
#endif
}

}  // namespace
}  // namespace kestrane::common
