/*
 * Gives the monotonic clock as a single count of nanoseconds and sleeps for a full delay even when
 * signals arrive.
 */
#include <cerrno>
#include <ctime>

#include "os/clock.h"

namespace kestrane::os {

std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void SleepForMilliseconds(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // An interrupted nanosleep stores the time not yet slept in left, so the next round sleeps
    // only the remainder; any other error ends the loop.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace kestrane::os
