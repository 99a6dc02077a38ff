// Refuses to run without the umockdev preload: libusb would then scan the
// real bus, find no module and let every "not present" case pass by chance.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/mock_bus.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!kestrane::testing::MockIsActive()) {
        std::fprintf(stderr,
                     "the umockdev preload is not active (LD_PRELOAD lacks libumockdev-preload); "
                     "run this under umockdev-wrapper\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
