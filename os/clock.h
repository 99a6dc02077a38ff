// The monotonic clock and sleeping: CLOCK_MONOTONIC and nanosleep on POSIX,
// the performance counter and Sleep on Windows.
#pragma once

#include <cstdint>

namespace kestrane::os {

std::uint64_t MonotonicNanoseconds();

void SleepForMilliseconds(std::uint32_t milliseconds);

}  // namespace kestrane::os
