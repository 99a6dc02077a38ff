#include "panel/behaviour/panel_events.h"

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
    : watch_(watch),
      watched_(watch == nullptr ? nullptr
                                : std::make_unique<WatchedPorts>(WatchedPorts{{module, *watch}, {panel, *watch}})),
      controller_(watched_ ? static_cast<ModulePort&>(watched_->module) : module,
                  watched_ ? static_cast<PanelPort&>(watched_->panel) : panel),
      onFailure_(std::move(onFailure)) {}

EventRunner::~EventRunner() = default;

void EventRunner::Run(Operation operation) {
    if (failed_ || operation == nullptr) return;
    // An event the window raises while it answers the controller (a slider
    // set at load) belongs to the event under way: it is not bracketed again.
    if (watch_ != nullptr && !running_) {
        RunWatched(operation);
        return;
    }
    try {
        (controller_.*operation)();
    } catch (const std::exception& error) {
        failed_ = true;
        if (onFailure_) onFailure_(error.what());
    }
}

void EventRunner::RunWatched(Operation operation) {
    const WindowEvent event = WindowEventOf(operation);
    watch_->EventBegins(event, controller_.state);
    running_ = true;
    std::string failure;
    try {
        (controller_.*operation)();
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

bool EventRunner::RunFor(const form::Control& control) {
    const Operation operation = OperationOf(control);
    if (failed_ || operation == nullptr) return false;
    const bool taken = controller_.TakesControls();
    Run(operation);
    return taken && !failed_;
}

}  // namespace kestrane::panel::behaviour
