// What each event of the window runs, the same for both toolkits: every
// event reaches the controller through one runner, which keeps errors from
// crossing the toolkit's event loop and lets nothing more reach the module
// after the first one. Given a watch, it builds the controller on watched
// ports and tells the watch where each event begins and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "control/controller.h"
#include "control/controller_watch.h"
#include "control/module_port.h"
#include "control/panel_port.h"
#include "control/remote_request.h"
#include "panel/form/form_description.h"

namespace kestrane::panel::behaviour {

using Operation = void (Controller::*)();

// The operation a control's event runs: a click of a button or the check
// box, a move of the slider. Null for a control that raises none.
Operation OperationOf(const form::Control& control);

// The window's other two events.
inline constexpr Operation kLoadOperation = &Controller::StartUp;
inline constexpr Operation kTimer1Operation = &Controller::TimerTick;

// The window event an operation is, for the watch.
WindowEvent WindowEventOf(Operation operation);

class EventRunner {
public:
    // Told once, with the error's message, when the first operation fails.
    using FailureHandler = std::function<void(const std::string& message)>;

    // The controller is built here and keeps the window as its panel. With
    // a watch (which must outlive the runner) it is built on watched ports.
    EventRunner(ModulePort& module, PanelPort& panel, FailureHandler onFailure, ControllerWatch* watch = nullptr);
    ~EventRunner();
    EventRunner(const EventRunner&) = delete;
    EventRunner& operator=(const EventRunner&) = delete;

    void Run(Operation operation);
    // The control's operation, when it has one. True when the controller
    // took the click; false when it refused it ("ERROR" shown), the control
    // has no operation or an operation failed: then the window puts back any
    // mark or position its toolkit changed by itself.
    bool RunFor(const form::Control& control);

    // A remote operator's request, on the window's thread between ticks:
    // planned from the one state record (PlanRemote), then, unless refused
    // or already so, run as the event of the click it stands for, its
    // origin told to the watch. Refused once an operation has failed. The
    // answer's sequence is left to the caller, which knows the log.
    RemoteAnswer RunRemote(const RemoteRequest& request);

    bool HasFailed() const { return failed_; }
    // The controller's state record, for what the window marks by itself
    // on a click (TEST BAR's mark) and must mark after a remote request.
    const ControllerState& State() const { return controller_.state; }

private:
    struct WatchedPorts;
    using Body = std::function<void()>;
    void RunWatched(WindowEvent event, const RemoteRequest* remote, const Body& body);
    void RunPlain(const Body& body);
    void RunStep(RemoteStep step, const RemoteRequest& request);

    PanelPort& panel_;  // the window itself, read unwatched to plan a request
    ControllerWatch* watch_;
    std::unique_ptr<WatchedPorts> watched_;  // before the controller, which keeps them
    Controller controller_;
    FailureHandler onFailure_;
    bool failed_ = false;
    bool running_ = false;        // an event's operation is under way
    bool remoteRunning_ = false;  // and it is a remote request's
};

}  // namespace kestrane::panel::behaviour
