#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "os/identity.h"

namespace kestrane::os {
namespace {

std::string NameInPasswordDatabase() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1 << 20) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->pw_name != nullptr ? found->pw_name : "";
}

}  // namespace

std::string HostName() {
    // One byte kept back: a truncated name need not end in a null.
    char host[HOST_NAME_MAX + 1] = {};
    return gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::string UserName() {
    if (std::string name = NameInPasswordDatabase(); !name.empty()) return name;
    if (const char* variable = std::getenv("USER"); variable != nullptr && *variable != '\0') return variable;
    return std::to_string(geteuid());
}

}  // namespace kestrane::os
