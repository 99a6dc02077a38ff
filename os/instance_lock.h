// One panel per module on the machine. A running panel holds a lock named
// from what it drives; the system lets it go when the process ends, however
// it ends (instance_lock_posix.cpp: flock on a file in a folder every user
// shares; instance_lock_win32.cpp: a named mutex in the Global\ namespace).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kestrane::os {

// What a panel's lock stands for.
enum class LockedThing { kModuleLibrary, kStateFolder };

// The lock's name for the thing at the path: the path as the system
// resolves it (links, "." and ".." followed as far as it exists; letter case
// ignored on Windows), so that two paths to one file give one name. Only
// letters, digits, '.', '_' and '-', short enough for a file or mutex name.
std::string InstanceLockName(LockedThing thing, const std::filesystem::path& path);

class InstanceLock {
public:
    enum class Outcome { kHeld, kHeldElsewhere, kFailed };

    // Never waits.
    static InstanceLock Take(const std::string& name);

    Outcome outcome() const { return outcome_; }
    // kFailed: why the lock could not be tried.
    const std::string& failure() const { return failure_; }

private:
    Outcome outcome_ = Outcome::kFailed;
    std::string failure_;
    std::shared_ptr<void> held_;  // the file or the mutex; let go with the last copy
};

}  // namespace kestrane::os
