/*
 * Holds one process-wide pointer to a fault table and consults its hook on request.
 */
#include "os/file_faults.h"

#include <atomic>

namespace kestrane::os {
namespace {

std::atomic<const FileFaults*> installed{nullptr};

}  // namespace

// Pairs with the acquire load in FaultBefore: a thread that sees the table also sees its fields
// filled in.
void InstallFileFaults(const FileFaults* faults) { installed.store(faults, std::memory_order_release); }

int FaultBefore(FileCall call, const std::filesystem::path& path) {
    const FileFaults* faults = installed.load(std::memory_order_acquire);
    if (faults == nullptr || faults->before == nullptr) return 0;
    return faults->before(call, path, faults->context);
}

}  // namespace kestrane::os
