// The main of the panel benchmarks: each defines kProgramName and Run.

#include <exception>
#include <iostream>

#include "bench/response_rig.h"

int main(int argc, char** argv) {
    try {
        return kestrane::bench::Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << kestrane::bench::kProgramName << ": cannot measure: " << error.what() << '\n';
        return 1;
    }
}
