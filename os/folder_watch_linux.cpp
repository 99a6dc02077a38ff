// The folder's entries through inotify: one watch on the folder, read
// without waiting. Events of one entry that follow each other unread are
// merged by the system, which is all this needs.
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "os/folder_watch.h"

namespace kestrane::os {
namespace {

// Goes up by one in each forked child. A watch remembers the value it started under, so a
// different value now means that it was inherited.
std::atomic<std::uint64_t> forkGeneration{0};

void CountFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

constexpr std::uint32_t kEntryEvents =
    IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// The folder itself, or the watch, is no longer what was watched.
constexpr std::uint32_t kWholeFolder = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;

}  // namespace

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    if (this != &other) {
        Stop();
        native_ = std::exchange(other.native_, kNone);
        started_ = std::exchange(other.started_, false);
        generation_ = other.generation_;
    }
    return *this;
}

void FolderWatch::Stop() {
    if (native_ != kNone) ::close(std::exchange(native_, kNone));
}

FolderWatch FolderWatch::Start(const std::filesystem::path& folder) {
    // Registered once for the process. Without the handler a fork would go unnoticed, so no watch
    // is made at all.
    static const bool forksCounted = ::pthread_atfork(nullptr, nullptr, CountFork) == 0;
    FolderWatch watch;
    if (!forksCounted) return watch;
    watch.started_ = true;
    watch.generation_ = forkGeneration.load(std::memory_order_relaxed);
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return watch;
    watch.native_ = descriptor;
    // With IN_ONLYDIR and IN_DONT_FOLLOW a link standing in the folder's place is refused.
    // IN_EXCL_UNLINK leaves out entries that are unlinked but still open somewhere.
    if (::inotify_add_watch(descriptor, folder.c_str(), kEntryEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK) <
        0) {
        watch.Stop();
    }
    return watch;
}

bool FolderWatch::Inherited() const {
    return started_ && generation_ != forkGeneration.load(std::memory_order_relaxed);
}

bool FolderWatch::TakeChanges(std::vector<Change>& changes) {
    changes.clear();
    // A forked child shares the parent's event queue, so a read here would take events away from
    // the parent.
    if (!Watching() || Inherited()) return false;
    // A read fails when the next event does not fit, so the buffer is measured in events with the
    // longest name: 16 + 255 + 1 = 272 bytes, and 16 of them make 4352.
    constexpr std::size_t kLongestEvent = sizeof(inotify_event) + NAME_MAX + 1;
    alignas(inotify_event) char buffer[16 * kLongestEvent];
    for (;;) {
        const ssize_t count = ::read(native_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return true;
        if (count <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            // The length counts the nulls that pad the name: "a.log" with a length of 16 moves on
            // by 32 bytes. The name is cut at its first null below.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            // A change of the folder's own permissions comes without a name.
            if ((event.mask & kWholeFolder) != 0 || event.len == 0) {
                Stop();
                return false;
            }
            // IN_MODIFY alone leaves 0 after the mask and counts as content only; IN_CREATE,
            // IN_ATTRIB or a move leaves its bit set and does not.
            changes.push_back({std::string(name, ::strnlen(name, event.len)), (event.mask & ~IN_MODIFY) == 0});
        }
        // If the longest event would still have fitted, the read stopped because the queue was
        // empty. Up to 4080 bytes end here; a fuller buffer is read again, until EAGAIN.
        if (static_cast<std::size_t>(count) + kLongestEvent <= sizeof buffer) return true;
    }
    // After an unexpected read result the list may be incomplete, so what was gathered must not be
    // taken as all the changes.
    Stop();
    return false;
}

}  // namespace kestrane::os
