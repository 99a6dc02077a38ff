/*
 * Finds the program's folder, checks a shared library's path, kind, owner and mode, loads it and
 * looks up its entries. A failed check and a failed load look alike to the caller: a null handle
 * and a phrase that reads on from the file's name.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "os/own_library.h"
#include "os/safe_file.h"
#include "os/system_message.h"

namespace kestrane::os {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : self.parent_path();
}

std::optional<std::string> WhyNotLoadable(const std::filesystem::path& file) {
    if (!file.is_absolute()) return "is not an absolute path";
    const std::optional<PathStatus> kind = StatusOfPath(file);
    // Relies on errno as StatusOfPath left it, so no other call may come between the two.
    if (!kind) return errno == ENOENT ? std::string("does not exist") : "cannot be read: " + LastSystemMessage();
    if (!kind->regular) return "is " + KindName(kind->kind) + ", not a regular file of one name";
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return "cannot be read: " + LastSystemMessage();
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) return "is owned by another user";
    if ((status.st_mode & S_IWOTH) != 0) return "is writable by other users";
    return std::nullopt;
}

OpenedOwnLibrary OpenOwnLibrary(const std::filesystem::path& file) {
    if (auto why = WhyNotLoadable(file)) return {nullptr, *why};
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a missing symbol fail here and not at some later call. RTLD_NODELETE keeps
    // the code mapped even after a dlclose, so entry pointers stay valid.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* text = dlerror();
        return {nullptr, std::string("cannot be loaded: ") + (text ? text : "unknown error")};
    }
    return {handle, {}};
}

void* OwnLibraryEntry(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

}  // namespace kestrane::os
