/*
 * Decides ahead of a file call whether it fails, waits or goes on, by a map from the kind of call
 * to its fault. Fail and Hold fill the map, Release empties it, and Before reaches Decide through
 * the context pointer. The one condition variable works both ways: it wakes held calls and tells a
 * waiting test that their number changed.
 */
#include "tests/support/file_fault_injector.h"

#include <algorithm>

namespace kestrane::testing {

FileFaultInjector::FileFaultInjector(std::filesystem::path under)
    : under_(std::move(under)), table_{&FileFaultInjector::Before, this} {
    os::InstallFileFaults(&table_);
}

FileFaultInjector::~FileFaultInjector() {
    os::InstallFileFaults(nullptr);
    Release();
}

void FileFaultInjector::Fail(std::initializer_list<os::FileCall> calls, int error) {
    const std::lock_guard lock(mutex_);
    for (const os::FileCall call : calls) faults_[call] = error;
}

void FileFaultInjector::Hold(std::initializer_list<os::FileCall> calls) {
    const std::lock_guard lock(mutex_);
    for (const os::FileCall call : calls) faults_[call] = kHeld;
}

void FileFaultInjector::Release() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
    changed_.notify_all();
}

int FileFaultInjector::Holding() {
    const std::lock_guard lock(mutex_);
    return holding_;
}

void FileFaultInjector::WaitUntilHolding(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_ >= count; });
}

int FileFaultInjector::Before(os::FileCall call, const std::filesystem::path& path, void* context) {
    return static_cast<FileFaultInjector*>(context)->Decide(call, path);
}

int FileFaultInjector::Decide(os::FileCall call, const std::filesystem::path& path) {
    // Compared by path component, not by text: under /a/b, /a/b/c matches and /a/bc does not.
    const auto [end, ignored] = std::mismatch(under_.begin(), under_.end(), path.begin(), path.end());
    if (end != under_.end()) return 0;
    std::unique_lock lock(mutex_);
    auto fault = faults_.find(call);
    if (fault == faults_.end()) return 0;
    if (fault->second != kHeld) return fault->second;
    ++holding_;
    changed_.notify_all();
    // Waits for the entry to go, so a Fail on the same call does not end the hold.
    changed_.wait(lock, [&] { return !faults_.contains(call); });
    --holding_;
    changed_.notify_all();
    return 0;
}

}  // namespace kestrane::testing
