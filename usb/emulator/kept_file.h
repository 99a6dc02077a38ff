#pragma once

// A state file held open from one call to the next while its name still
// stands for it, so that an idle call opens nothing. A use looks at the name
// first (no open, no link followed), unless the file is trusted: looked at
// since the last change the folder's watch told of. When the name stands
// for another file, a file with other permissions, or anything but a regular
// file with one name, the kept one is let go and the name opened anew, which
// refuses what must be refused just as a first open does.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "os/safe_file.h"

namespace kestrane::usb::emulator {

class KeptFile {
public:
    KeptFile(std::filesystem::path path, os::OpenMode mode) : path_(std::move(path)), mode_(mode) {}

    // The file the name stands for now; nullptr when it cannot be opened,
    // Refused() then saying why.
    os::File* Reach();
    // The open that failed in the last Reach.
    const os::File& Refused() const { return file_; }
    // The file's size when its name was last looked at.
    std::uint64_t Size() const { return size_; }
    // Whether the kept file serves with no look at its name.
    bool Trusted() const { return trusted_ && file_.IsOpen(); }
    // The next use looks at the name again.
    void Distrust() { trusted_ = false; }
    // Whether the name still stands for the open file; trusted when it does.
    bool Verify();
    bool IsOpen() const { return file_.IsOpen(); }
    os::File& file() { return file_; }
    void Forget() { file_.Close(); }

private:
    // The file's size now, when the name still stands for the open file.
    std::optional<std::uint64_t> SizeWhileNamed() const;

    std::filesystem::path path_;
    os::OpenMode mode_;
    os::File file_;
    os::FileIdentity identity_;
    std::uint64_t size_ = 0;
    bool trusted_ = false;
};

}  // namespace kestrane::usb::emulator
