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

os::File* KeptFile::Reach() {
    reopened_ = false;
    if (const std::optional<std::uint64_t> size = SizeWhileNamed()) {
        size_ = *size;
        return &file_;
    }
    file_.Close();
    file_ = os::File::Open(path_, mode_);
    if (!file_.IsOpen()) return nullptr;
    reopened_ = true;
    size_ = file_.SizeWhenOpened();
    // A file whose identity cannot be told is never taken for the kept one.
    identity_ = file_.Identity().value_or(os::FileIdentity{~std::uint64_t{0}, ~std::uint64_t{0}, 0});
    return &file_;
}

}  // namespace kestrane::usb::emulator
