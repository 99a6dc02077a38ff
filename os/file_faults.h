// The seam through which every durable call of the file layer passes: before
// it opens a file, writes, cuts, syncs, renames, removes or makes a folder,
// the layer asks the installed hook, which may let it go on, make it fail
// with a system error (ENOSPC, EIO, EROFS) or hold it. Nothing is installed
// in the programs; the tests install one to meet faults a real disk gives
// rarely. One atomic load per call when nothing is installed.
#pragma once

#include <filesystem>

namespace kestrane::os {

enum class FileCall {
    kOpenToRead,
    kOpenToWrite,  // any open that may write or create
    kWrite,
    kTruncate,
    kSync,  // a file's or a folder's
    kRename,
    kRemove,
    kMakeFolder,
};

// Returns 0 to let the call go on, or the errno value it fails with.
using FileFaultHook = int (*)(FileCall call, const std::filesystem::path& path, void* context);

struct FileFaults {
    FileFaultHook before = nullptr;
    void* context = nullptr;
};

// Process-wide; nullptr takes it away. The table must outlive its
// installation.
void InstallFileFaults(const FileFaults* faults);

// What the layer calls before each of its calls: 0, or the error to fail with.
int FaultBefore(FileCall call, const std::filesystem::path& path);

}  // namespace kestrane::os
