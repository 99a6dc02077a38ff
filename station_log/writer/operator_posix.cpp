// Who writes, on POSIX: the host's name, the effective user's name from the
// password database (or $USER), and the user's own state folder.
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "station_log/writer/station_log.h"
#include "common/escaped_text.h"

namespace kestrane::station_log::writer {
namespace {

struct PasswdFields {
    std::string name;
    std::string home;
};

std::optional<PasswdFields> PasswdOfEffectiveUser() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1 << 20) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return std::nullopt;
    return PasswdFields{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

Operator ThisOperator() {
    Operator who;
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) who.host = common::Escaped(host);
    const auto passwd = PasswdOfEffectiveUser();
    std::string user = passwd && !passwd->name.empty() ? passwd->name : Variable("USER");
    if (user.empty()) user = std::to_string(geteuid());
    who.user = common::Escaped(user);
    return who;
}

std::filesystem::path DefaultFolder() {
    const std::filesystem::path own = "kestrane/station-log";
    if (const std::string state = Variable("XDG_STATE_HOME"); IsAbsolute(state)) return std::filesystem::path(state) / own;
    std::string home = Variable("HOME");
    if (!IsAbsolute(home)) {
        const auto passwd = PasswdOfEffectiveUser();
        home = passwd ? passwd->home : "";
    }
    // No home at all: an empty folder, which the log refuses rather than
    // writing beside the current directory.
    if (!IsAbsolute(home)) return {};
    return std::filesystem::path(home) / ".local/state" / own;
}

}  // namespace kestrane::station_log::writer
