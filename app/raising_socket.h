// Bringing the running panel forward (POSIX): the running panel listens on
// a Unix socket in the user's runtime folder, and a second start on its
// module knocks, connecting and going. Plain sockets: the Qt window watches
// the descriptor, and no network library is mapped for it.
#pragma once

#include <chrono>
#include <string>

namespace kestrane::app {

class RaisingSocket {
public:
    // Listens at path, in place of any socket a killed panel left there
    // (the caller holds the module's lock). Listening() is false when it
    // cannot (a path too long, no such folder).
    explicit RaisingSocket(std::string path);
    ~RaisingSocket();  // closes it and removes its file
    RaisingSocket(const RaisingSocket&) = delete;
    RaisingSocket& operator=(const RaisingSocket&) = delete;

    bool Listening() const { return descriptor_ >= 0; }
    // Readable when knocks wait; -1 when not listening.
    int Descriptor() const { return descriptor_; }
    // Takes every knock waiting, without waiting; how many there were.
    int TakeKnocks();

private:
    std::string path_;
    int descriptor_ = -1;
};

// Knocks at the running panel's socket; false when no panel answered within
// the wait.
bool KnockAt(const std::string& path, std::chrono::milliseconds wait);

}  // namespace kestrane::app
