/*
 * Carries signals out of their handler through a non-blocking pipe. The first request for the
 * descriptor makes the pipe and installs the handlers; each signal then writes its number as one
 * byte, and taking drains the pipe and keeps the last.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/ending_signals.h"

namespace kestrane::os {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

int pipeEnds[2] = {-1, -1};

extern "C" void WriteSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, the loop has enough to wake up for.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // The interrupted code may be about to read errno, which the write can change.
    errno = saved;
}

bool MakePipe() {
    // The pipe must exist before the handlers do, or an early signal would find no descriptor to
    // write to.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) ::sigaction(signal, &action, nullptr);
    return true;
}

}  // namespace

int EndingSignalsDescriptor() {
    static const bool made = MakePipe();
    return made ? pipeEnds[0] : -1;
}

int TakeEndingSignal() {
    int last = 0;
    unsigned char byte = 0;
    while (pipeEnds[0] >= 0 && ::read(pipeEnds[0], &byte, 1) == 1) last = byte;
    return last;
}

}  // namespace kestrane::os
