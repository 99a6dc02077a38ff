#include "monitoring/publisher.h"

#include <utility>

#include "monitoring/handoff.h"

namespace kestrane::monitoring {
namespace {

// Longer than the publisher's own leave-taking (the last message's
// acknowledgement, the disconnect); only a name lookup that hangs lasts longer.
constexpr std::chrono::seconds kLongestStop{3};

}  // namespace

Publisher::Publisher(PublisherOptions options)
    : handoff_(std::make_shared<Handoff>()),
      configured_{RemoteControl::kOff, BrokerText(options.configuration.broker), options.configuration.operators},
      remoteConfigured_(RemoteControlConfigured(options.configuration)) {
    handoff_->problem = std::move(options.problem);
    options.problem = nullptr;
    thread_ = std::thread(RunPublisher, std::move(options), handoff_);
}

Publisher::~Publisher() { Stop(); }

void Publisher::StateChanged(const PanelState& state) {
    {
        const std::lock_guard lock(handoff_->mutex);
        if (handoff_->state == state) return;  // told after every event, the timer's too
        handoff_->state = state;
        handoff_->stateTime = std::chrono::system_clock::now();
        handoff_->stateNew = true;
    }
}

void Publisher::EntryWritten(const station_log::record::Entry& entry) {
    {
        const std::lock_guard lock(handoff_->mutex);
        if (handoff_->entries.size() < Handoff::kLongestQueue) handoff_->entries.push_back(entry);
    }
}

// The desk is shown the configuration's view at once; without remote
// control configured nothing is subscribed and it is never given a command.
void Publisher::ServeRemote(RemoteDesk& desk) {
    desk.Show(remoteConfigured_ ? configured_ : RemoteControlView{});
    if (!remoteConfigured_) return;
    const std::lock_guard lock(handoff_->mutex);
    handoff_->desk = &desk;
}

void Publisher::StopRemote(bool stopped) {
    const std::lock_guard lock(handoff_->mutex);
    handoff_->remoteStopped = stopped;
}

void Publisher::Stop() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(handoff_->mutex);
    handoff_->stopping = true;
    handoff_->wake.notify_all();
    const bool finished = handoff_->wake.wait_for(lock, kLongestStop, [this] { return handoff_->finished; });
    lock.unlock();
    {
        const std::lock_guard silence(handoff_->problemMutex);
        handoff_->problem = nullptr;
    }
    // The thread owns what it uses with the handoff; one still stuck in a
    // name lookup ends on its own.
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

}  // namespace kestrane::monitoring
