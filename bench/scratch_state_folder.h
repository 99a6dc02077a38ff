#pragma once

// A fresh emulator state folder for a whole benchmark run (a tests/support
// scratch folder), named by AVR309_EMULATOR_DIR before the emulator's library
// is first called, and removed at exit.

#include <cstdlib>
#include <string>

#include "tests/support/scratch_folder.h"

namespace kestrane::bench {

class ScratchStateFolder {
public:
    explicit ScratchStateFolder(const std::string& prefix) : folder_(prefix) {
        setenv("AVR309_EMULATOR_DIR", folder_.path().c_str(), 1);
    }

private:
    testing::ScratchFolder folder_;
};

}  // namespace kestrane::bench
