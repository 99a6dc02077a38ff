/*
 * Gives the performance counter as nanoseconds and sleeps through the Windows call.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "os/clock.h"

namespace kestrane::os {

std::uint64_t MonotonicNanoseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<std::uint64_t>(count.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    // Whole seconds and the remainder are converted apart, because ticks times 1'000'000'000 would
    // overflow 64 bits after about half an hour at 10 MHz. At that rate 25'000'001 ticks give 2 s
    // plus 500'000'100 ns.
    return ticks / perSecond * 1'000'000'000u + ticks % perSecond * 1'000'000'000u / perSecond;
}

void SleepForMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace kestrane::os
