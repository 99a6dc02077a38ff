// Faults a disk gives rarely, met on purpose: installed in the file layer's
// seam (os/file_faults.h) for the life of the injector, for the calls on
// paths under one folder only, so that nothing else the test does is hit.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>

#include "os/file_faults.h"

namespace kestrane::testing {

class FileFaultInjector {
public:
    explicit FileFaultInjector(std::filesystem::path under);
    ~FileFaultInjector();
    FileFaultInjector(const FileFaultInjector&) = delete;
    FileFaultInjector& operator=(const FileFaultInjector&) = delete;

    // Each of the calls fails with the error (ENOSPC, EIO, EROFS) from now on.
    void Fail(std::initializer_list<os::FileCall> calls, int error);
    // Each of the calls waits from now on until Release().
    void Hold(std::initializer_list<os::FileCall> calls);
    // Lets held calls go, and every later call pass.
    void Release();
    // How many calls wait in Hold now.
    int Holding();
    // Blocks until at least `count` calls wait (no timing: the test hangs
    // rather than passing when the call never comes).
    void WaitUntilHolding(int count);

private:
    static int Before(os::FileCall call, const std::filesystem::path& path, void* context);
    int Decide(os::FileCall call, const std::filesystem::path& path);

    static constexpr int kHeld = -1;
    std::filesystem::path under_;
    os::FileFaults table_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<os::FileCall, int> faults_;  // error, or kHeld
    int holding_ = 0;
};

}  // namespace kestrane::testing
