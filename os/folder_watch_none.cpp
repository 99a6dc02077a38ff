// No watch where the system gives none that fits: every take says that
// anything may have changed, and the caller looks at every name.
#include <utility>

#include "os/folder_watch.h"

namespace kestrane::os {

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    native_ = std::exchange(other.native_, kNone);
    started_ = std::exchange(other.started_, false);
    generation_ = other.generation_;
    return *this;
}

void FolderWatch::Stop() { native_ = kNone; }

FolderWatch FolderWatch::Start(const std::filesystem::path&) { return {}; }

bool FolderWatch::Inherited() const { return false; }

bool FolderWatch::TakeChanges(std::vector<Change>& changes) {
    changes.clear();
    return false;
}

}  // namespace kestrane::os
