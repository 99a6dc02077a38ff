// What the callers hand the publisher's thread: the queue it takes from.
#pragma once

#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/messages.h"
#include "monitoring/publisher.h"
#include "monitoring/remote_desk.h"
#include "station_log/record/entry.h"

namespace kestrane::monitoring {

// The window's answer to a command posted on one of the connections.
struct DeskAnswer {
    std::uint64_t connection = 0;
    std::string operatorName;
    std::string commandId;
    std::optional<std::string> correlationData;
    RemoteAnswer answer;
};

struct Publisher::Handoff {
    // More entries than this wait as a gap, read back from the log.
    static constexpr std::size_t kLongestQueue = 4096;

    std::mutex mutex;
    // Wakes the thread for the stop, and Stop when the thread has finished.
    // The callers do not wake it: it looks every loop (50 ms) while
    // connected, and has nothing to send while not.
    std::condition_variable wake;
    std::vector<station_log::record::Entry> entries;
    // The state last told, since when it holds, and whether the thread has seen it.
    std::optional<PanelState> state;
    std::chrono::system_clock::time_point stateTime;
    bool stateNew = false;
    bool stopping = false;
    bool finished = false;
    // Remote operation: the window's desk once given, whether the local
    // operator has stopped commands, and the desk's answers not yet replied.
    RemoteDesk* desk = nullptr;
    bool remoteStopped = false;
    std::vector<DeskAnswer> answers;

    // Wakes the thread's wait on the broker's socket: a remote answer is
    // replied to at once, not at the end of the loop's wait. -1 when none
    // could be made (the loop then sees the answer within one wait).
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Handoff() = default;
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;
    ~Handoff() {
        if (wakeFd >= 0) close(wakeFd);
    }
    void WakeLoop() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            const auto written = write(wakeFd, &one, sizeof one);
    }

    // Held while the problem callback runs, so that Stop can silence it.
    std::mutex problemMutex;
    std::function<void(const std::string& line)> problem;

    void Say(const std::string& line) {
        const std::lock_guard lock(problemMutex);
        if (problem) problem(line);
    }
};

// The publisher's thread until it is stopped.
void RunPublisher(PublisherOptions options, std::shared_ptr<Publisher::Handoff> handoff);

}  // namespace kestrane::monitoring
