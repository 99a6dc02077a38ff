#include "tests/os/planted_things.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace kestrane::os::testing {

namespace fs = std::filesystem;
using kestrane::testing::FileContent;

const char* NameOf(Planted planted) {
    switch (planted) {
        case Planted::kSymbolicLink: return "SymbolicLink";
        case Planted::kDanglingLink: return "DanglingLink";
        case Planted::kHardLink: return "HardLink";
        case Planted::kFifo: return "Fifo";
        case Planted::kFolder: return "Folder";
        case Planted::kDevice: return "Device";
    }
    return "?";
}

const char* SaidOf(Planted planted) {
    switch (planted) {
        case Planted::kSymbolicLink:
        case Planted::kDanglingLink: return "symbolic link";
        case Planted::kHardLink: return "hard link";
        case Planted::kFifo: return "FIFO";
        case Planted::kFolder: return "directory";
        case Planted::kDevice: return "device";
    }
    return "?";
}

std::string Plant(Planted planted, const fs::path& at, const fs::path& victim) {
    std::error_code ignored;
    fs::remove(at, ignored);
    if (planted != Planted::kDanglingLink) std::ofstream(victim, std::ios::binary) << kVictimContent;
    std::error_code error;
    switch (planted) {
        case Planted::kSymbolicLink:
        case Planted::kDanglingLink: fs::create_symlink(victim, at, error); break;
        case Planted::kHardLink: fs::create_hard_link(victim, at, error); break;
        case Planted::kFifo:
            if (mkfifo(at.c_str(), 0600) != 0) return std::string("mkfifo: ") + std::strerror(errno);
            break;
        case Planted::kFolder: fs::create_directory(at, error); break;
        case Planted::kDevice:
            // The null device's own numbers, made here: a link to /dev/null
            // would be a link, and /dev lies on another file system.
            if (mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                return std::string("no device node can be made here (it needs CAP_MKNOD): ") + std::strerror(errno);
            }
            break;
    }
    return error ? error.message() : std::string();
}

std::string UnchangedSince(Planted planted, const fs::path& at, const fs::path& victim) {
    const fs::file_status status = fs::symlink_status(at);
    switch (planted) {
        case Planted::kSymbolicLink:
            if (!fs::is_symlink(status)) return "the link is gone";
            break;
        case Planted::kDanglingLink:
            if (!fs::is_symlink(status)) return "the link is gone";
            return fs::exists(fs::symlink_status(victim)) ? "the link's target was made" : "";
        case Planted::kHardLink:
            if (!fs::is_regular_file(status)) return "the second name is gone";
            break;
        case Planted::kFifo: return fs::is_fifo(status) ? "" : "the FIFO is gone";
        case Planted::kFolder: return fs::is_directory(status) && fs::is_empty(at) ? "" : "the folder changed";
        case Planted::kDevice: return fs::is_character_file(status) ? "" : "the device node is gone";
    }
    return FileContent(victim) == kVictimContent ? "" : "the victim now holds \"" + FileContent(victim) + "\"";
}

}  // namespace kestrane::os::testing
