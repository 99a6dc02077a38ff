// A named mutex in the Global\ namespace: one for the whole machine, across
// the sessions of every user (fast user switching, remote desktop), since
// they all reach the same module. A mutex another user made may be closed
// to us; that it exists at all says a panel holds it.

#include <windows.h>

#include "os/instance_lock.h"
#include "os/system_message.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {

InstanceLock InstanceLock::Take(const std::string& name) {
    InstanceLock lock;
    const std::wstring mutexName = L"Global\\" + Utf16(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        if (error == ERROR_ACCESS_DENIED) {
            lock.outcome_ = Outcome::kHeldElsewhere;
        } else {
            lock.failure_ = "cannot make the mutex " + name + ": " + SystemMessage(error);
        }
        return lock;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        lock.outcome_ = Outcome::kHeldElsewhere;
        return lock;
    }
    lock.outcome_ = Outcome::kHeld;
    lock.held_ = std::shared_ptr<void>(mutex, CloseHandle);
    return lock;
}

}  // namespace kestrane::os
