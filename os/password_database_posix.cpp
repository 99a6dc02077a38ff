/*
 * Looks up the effective user's name and home folder; an empty entry means that none was found.
 */
#include "os/password_database_posix.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kestrane::os {

PasswordEntry ThisUsersPasswordEntry() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means that the buffer was too small: 16384 becomes 32768 and so on, with no more
    // doubling from 1 MiB.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1 << 20) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return {};
    return {found->pw_name != nullptr ? found->pw_name : "", found->pw_dir != nullptr ? found->pw_dir : ""};
}

}  // namespace kestrane::os
