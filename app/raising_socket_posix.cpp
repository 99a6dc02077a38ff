/*
 * Carries a bare signal between two processes over a Unix stream socket: connecting is the whole
 * message, and no bytes are sent or read. The listener holds a non-blocking descriptor for an
 * event loop to watch, and drains its queue when that turns readable. Both sides build their
 * address with the same helper, so a path one refuses the other refuses too.
 */
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

#include "app/raising_socket.h"

namespace kestrane::app {
namespace {

std::optional<sockaddr_un> AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
    // The size check leaves room for the terminator copied here: with a 108-byte sun_path, 107
    // characters fit and 108 are refused.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

const sockaddr* Generic(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

}  // namespace

RaisingSocket::RaisingSocket(std::string path) : path_(std::move(path)) {
    const std::optional<sockaddr_un> address = AddressOf(path_);
    if (!address) return;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return;
    ::unlink(path_.c_str());
    if (::bind(descriptor, Generic(*address), sizeof(*address)) != 0 || ::listen(descriptor, 8) != 0) {
        ::close(descriptor);
        return;
    }
    // Set only once bind and listen have both succeeded, so the destructor leaves the path alone
    // after a failure.
    descriptor_ = descriptor;
}

RaisingSocket::~RaisingSocket() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    ::unlink(path_.c_str());
}

int RaisingSocket::TakeKnocks() {
    int knocks = 0;
    if (descriptor_ < 0) return knocks;
    // Ends when accept4 fails, as it does on an empty queue because the listening socket is
    // non-blocking.
    for (int knock; (knock = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++knocks) ::close(knock);
    return knocks;
}

bool KnockAt(const std::string& path, std::chrono::milliseconds wait) {
    const std::optional<sockaddr_un> address = AddressOf(path);
    if (!address) return false;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    // A full backlog makes connect wait; no longer than this.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    // 1500 ms becomes 1 s and 500000 us; a zero timeval would mean no limit.
    timeval bound{
        static_cast<time_t>(seconds.count()),
        static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(wait - seconds).count())};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
    // Succeeds once the connection is queued, before TakeKnocks accepts it.
    const bool answered = ::connect(descriptor, Generic(*address), sizeof(*address)) == 0;
    ::close(descriptor);
    return answered;
}

}  // namespace kestrane::app
