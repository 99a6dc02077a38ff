#pragma once

// The moment a window's timer first ticks, as scripts/measure-cost takes it:
// written once, as the monotonic clock's nanoseconds and a newline, to the
// descriptor that KESTRANE_BENCH_TICK_FD names; nothing when it is not set.
// The script reads its own monotonic clock just before it starts the
// program, so the two subtract.

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kestrane::bench {

inline void MarkFirstTick() {
    static std::atomic<bool> marked{false};
    if (marked.exchange(true)) return;
    const char* descriptor = std::getenv("KESTRANE_BENCH_TICK_FD");
    if (descriptor == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int length =
        std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
    if (length > 0) (void)!write(std::atoi(descriptor), line, static_cast<std::size_t>(length));
}

}  // namespace kestrane::bench
