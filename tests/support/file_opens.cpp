/*
 * Notes the file name of each open to read under one folder, and returns 0 in every case so that
 * the call goes on. The table is installed for the object's life, and a mutex guards the names
 * between Before and Names().
 */
#include "tests/support/file_opens.h"

#include <algorithm>
#include <utility>

namespace kestrane::testing {

FileOpens::FileOpens(std::filesystem::path under) : under_(std::move(under)), table_{&FileOpens::Before, this} {
    os::InstallFileFaults(&table_);
}

FileOpens::~FileOpens() { os::InstallFileFaults(nullptr); }

std::vector<std::string> FileOpens::Names() {
    const std::lock_guard lock(mutex_);
    return names_;
}

int FileOpens::Before(os::FileCall call, const std::filesystem::path& path, void* context) {
    auto* self = static_cast<FileOpens*>(context);
    if (call != os::FileCall::kOpenToRead) return 0;
    const auto [end, ignored] = std::mismatch(self->under_.begin(), self->under_.end(), path.begin(), path.end());
    if (end != self->under_.end()) return 0;
    const std::lock_guard lock(self->mutex_);
    self->names_.push_back(path.filename().string());
    return 0;
}

}  // namespace kestrane::testing
