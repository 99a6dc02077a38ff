#include "panel/behaviour/panel_events.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "control/watched_ports.h"

namespace kestrane::panel::behaviour {

Operation OperationOf(const form::Control& control) {
    if (&control == &form::kUp) return &Controller::StepChannelUp;
    if (&control == &form::kDown) return &Controller::StepChannelDown;
    if (&control == &form::kPowerSw) return &Controller::TogglePower;
    if (&control == &form::kTestSw) return &Controller::ToggleTestBar;
    if (&control == &form::kTuner) return &Controller::ApplyTuning;
    return nullptr;
}

WindowEvent WindowEventOf(Operation operation) {
    if (operation == kLoadOperation) return WindowEvent::kLoad;
    if (operation == kTimer1Operation) return WindowEvent::kTick;
    if (operation == &Controller::StepChannelUp) return WindowEvent::kChannelUp;
    if (operation == &Controller::StepChannelDown) return WindowEvent::kChannelDown;
    if (operation == &Controller::TogglePower) return WindowEvent::kPower;
    if (operation == &Controller::ToggleTestBar) return WindowEvent::kTestBar;
    if (operation == &Controller::ApplyTuning) return WindowEvent::kTuning;
    return WindowEvent::kOther;
}

struct EventRunner::WatchedPorts {
    WatchedModulePort module;
    WatchedPanelPort panel;
};

EventRunner::EventRunner(ModulePort& module, PanelPort& panel, FailureHandler onFailure, ControllerWatch* watch)
    : panel_(panel),
      watch_(watch),
      watched_(watch == nullptr ? nullptr
                                : std::make_unique<WatchedPorts>(WatchedPorts{{module, *watch}, {panel, *watch}})),
      controller_(watched_ ? static_cast<ModulePort&>(watched_->module) : module,
                  watched_ ? static_cast<PanelPort&>(watched_->panel) : panel),
      onFailure_(std::move(onFailure)) {}

EventRunner::~EventRunner() = default;

void EventRunner::Run(Operation operation) {
    if (failed_ || operation == nullptr) return;
    // The window's echo of a remote setting (the slider set, as Qt raises
    // its move) is that setting itself, which the controller applies once.
    if (remoteRunning_) return;
    const Body body = [this, operation] { (controller_.*operation)(); };
    // An event the window raises while it answers the controller (a slider
    // set at load) belongs to the event under way: it is not bracketed again.
    if (watch_ != nullptr && !running_) {
        RunWatched(WindowEventOf(operation), nullptr, body);
        return;
    }
    RunPlain(body);
}

void EventRunner::RunPlain(const Body& body) {
    try {
        body();
    } catch (const std::exception& error) {
        failed_ = true;
        if (onFailure_) onFailure_(error.what());
    }
}

void EventRunner::RunWatched(WindowEvent event, const RemoteRequest* remote, const Body& body) {
    watch_->EventBegins(event, controller_.state, remote);
    running_ = true;
    std::string failure;
    try {
        body();
    } catch (const std::exception& error) {
        failed_ = true;
        failure = error.what();
    }
    running_ = false;
    // Told before the failure, so what was sent is in the log ahead of why
    // the panel stops.
    watch_->EventEnds(event, controller_.state);
    if (failed_ && onFailure_) onFailure_(failure);
}

RemoteAnswer EventRunner::RunRemote(const RemoteRequest& request) {
    if (failed_) return {RemoteResult::kRefused, std::string(kModuleLibraryFailed), {}};
    const RemotePlan plan = PlanRemote(controller_.state, panel_.TunerPosition(), request);
    if (plan.step == RemoteStep::kRefuse) return {RemoteResult::kRefused, plan.reason, {}};
    if (plan.step == RemoteStep::kAlready) return {RemoteResult::kAlready, {}, {}};
    RunStep(plan.step, request);
    // What was sent before the failure is in the log; the panel stops.
    if (failed_) return {RemoteResult::kRefused, std::string(kModuleLibraryFailed), {}};
    return {RemoteResult::kDone, {}, {}};
}

// The event of the click the step stands for, so that its bytes, the
// window and the entries are the click's.
void EventRunner::RunStep(RemoteStep step, const RemoteRequest& request) {
    WindowEvent event = WindowEvent::kOther;
    Body body;
    switch (step) {
        case RemoteStep::kTogglePower:
            event = WindowEvent::kPower;
            body = [this] { controller_.TogglePower(); };
            break;
        case RemoteStep::kToggleTestBar:
            event = WindowEvent::kTestBar;
            body = [this] { controller_.ToggleTestBar(); };
            break;
        case RemoteStep::kTuneChannel:
            event = WindowEvent::kChannelSet;
            body = [this, channel = static_cast<std::uint8_t>(request.value)] { controller_.TuneChannel(channel); };
            break;
        case RemoteStep::kSetFineTuning:
            event = WindowEvent::kTuning;
            body = [this, position = request.value] { controller_.SetFineTuning(position); };
            break;
        case RemoteStep::kRefuse:
        case RemoteStep::kAlready: return;
    }
    remoteRunning_ = true;
    if (watch_ != nullptr) {
        watch_->RemoteRequestTaken(request);
        RunWatched(event, &request, body);
    } else {
        RunPlain(body);
    }
    remoteRunning_ = false;
}

bool EventRunner::RunFor(const form::Control& control) {
    const Operation operation = OperationOf(control);
    if (failed_ || operation == nullptr) return false;
    const bool taken = controller_.TakesControls();
    Run(operation);
    return taken && !failed_;
}

}  // namespace kestrane::panel::behaviour
