// The build's architecture as the station log names it.

#include "common/build_identity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrane::common {
namespace {

// The name follows the pointer width this very build has.
TEST(BuildArchitectureName, MatchesThePointerWidthOfTheBuild) {
    const std::set<std::string> wide = {"x86_64", "aarch64"};
    const std::set<std::string> narrow = {"i686", "arm"};
    const std::string name = BuildArchitecture();
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(wide.contains(name)) << name;
    } else {
        EXPECT_TRUE(narrow.contains(name)) << name;
    }
}

}  // namespace
}  // namespace kestrane::common
