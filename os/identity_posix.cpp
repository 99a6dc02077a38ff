#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "os/identity.h"
#include "os/password_database_posix.h"

namespace kestrane::os {

std::string HostName() {
    // One byte kept back: a truncated name need not end in a null.
    char host[HOST_NAME_MAX + 1] = {};
    return gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::string UserName() {
    if (std::string name = ThisUsersPasswordEntry().name; !name.empty()) return name;
    if (const char* variable = std::getenv("USER"); variable != nullptr && *variable != '\0') return variable;
    return std::to_string(geteuid());
}

}  // namespace kestrane::os
