#include "panel/behaviour/panel_events.h"

#include <exception>
#include <utility>

namespace kestrane::panel::behaviour {

Operation OperationOf(const form::Control& control) {
    if (&control == &form::kUp) return &Controller::StepChannelUp;
    if (&control == &form::kDown) return &Controller::StepChannelDown;
    if (&control == &form::kPowerSw) return &Controller::TogglePower;
    if (&control == &form::kTestSw) return &Controller::ToggleTestBar;
    if (&control == &form::kTuner) return &Controller::ApplyTuning;
    return nullptr;
}

EventRunner::EventRunner(ModulePort& module, PanelPort& panel, FailureHandler onFailure)
    : controller_(module, panel), onFailure_(std::move(onFailure)) {}

void EventRunner::Run(Operation operation) {
    if (failed_ || operation == nullptr) return;
    try {
        (controller_.*operation)();
    } catch (const std::exception& error) {
        failed_ = true;
        if (onFailure_) onFailure_(error.what());
    }
}

void EventRunner::RunFor(const form::Control& control) { Run(OperationOf(control)); }

}  // namespace kestrane::panel::behaviour
