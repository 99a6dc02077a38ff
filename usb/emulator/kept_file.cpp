/*
 * Reach hands out the open file while the path still matches the recorded identity and
 * permissions, and otherwise closes it and opens the path again; Verify makes that comparison,
 * refreshes the size and sets the trust that lets later calls skip it.
 */
#include "usb/emulator/kept_file.h"

namespace kestrane::usb::emulator {

std::optional<std::uint64_t> KeptFile::SizeWhileNamed() const {
    if (!file_.IsOpen()) return std::nullopt;
    const std::optional<os::PathStatus> named = os::StatusOfPath(path_);
    if (!named || !named->regular || named->device != identity_.device || named->file != identity_.file ||
        named->permissions != file_.PermissionsWhenOpened()) {
        return std::nullopt;
    }
    return named->size;
}

bool KeptFile::Verify() {
    if (Trusted()) return true;
    const std::optional<std::uint64_t> size = SizeWhileNamed();
    if (size) size_ = *size;
    trusted_ = size.has_value();
    return trusted_;
}

os::File* KeptFile::Reach() {
    if (Verify()) return &file_;
    file_.Close();
    file_ = os::File::Open(path_, mode_);
    if (!file_.IsOpen()) return nullptr;
    size_ = file_.SizeWhenOpened();
    // A file whose identity cannot be told is never taken for the kept one.
    const std::optional<os::FileIdentity> identity = file_.Identity();
    // With no identity to record, trust stays off, so the next Reach compares against this
    // all-ones placeholder instead of a stale identity.
    identity_ = identity.value_or(os::FileIdentity{~std::uint64_t{0}, ~std::uint64_t{0}, 0});
    trusted_ = identity.has_value();
    return &file_;
}

}  // namespace kestrane::usb::emulator
