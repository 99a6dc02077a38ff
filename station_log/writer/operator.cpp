// Who writes (the host's and the user's names, escaped as the log shows every
// text) and where the log goes when no folder is given.
#include "station_log/writer/station_log.h"

#include "common/escaped_text.h"
#include "os/identity.h"
#include "os/user_folders.h"

namespace kestrane::station_log::writer {

Operator ThisOperator() { return {common::Escaped(os::HostName()), common::Escaped(os::UserName())}; }

std::filesystem::path DefaultFolder() {
#ifdef _WIN32
    const std::filesystem::path own = std::filesystem::path(L"Kestrane") / L"station-log";
#else
    const std::filesystem::path own = "kestrane/station-log";
#endif
    // No user folder: an empty path, which the log refuses rather than
    // writing beside the current directory.
    const os::UserFolder state = os::UserStateFolder();
    return state.path.empty() ? std::filesystem::path() : state.path / own;
}

}  // namespace kestrane::station_log::writer
