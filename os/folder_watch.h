#pragma once

// What changed among one folder's entries since it was last asked, so that a
// program keeping files of the folder open learns of another process's
// change without looking at every name (Linux: inotify, whose events are
// queued before the changing call returns). Where the system cannot tell
// (Windows, or no watch could be made), everything may always have changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrane::os {

class FolderWatch {
public:
    struct Change {
        std::string name;
        bool contentOnly = false;  // written to, the name still standing for the same file
    };

    FolderWatch() = default;  // watches nothing
    ~FolderWatch() { Stop(); }
    FolderWatch(FolderWatch&& other) noexcept { *this = std::move(other); }
    FolderWatch& operator=(FolderWatch&& other) noexcept;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder's own entries, never what a link points to; not
    // watching when the system cannot.
    static FolderWatch Start(const std::filesystem::path& folder);
    bool Watching() const { return native_ != kNone; }
    // Whether this process was forked since the watch was started (even one
    // that could not be made): it then shares the parent's open files.
    bool Inherited() const;

    // The changes since the last take, each entry made, removed, renamed,
    // written, or changed in its permissions or count of names; false when
    // anything may have changed (no watch, the folder itself moved or
    // removed or changed, events lost). The watch is spent after false.
    bool TakeChanges(std::vector<Change>& changes);

private:
    void Stop();

    static constexpr int kNone = -1;
    int native_ = kNone;
    bool started_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace kestrane::os
