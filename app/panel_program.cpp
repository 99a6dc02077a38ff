#include "app/panel_program.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "app/module_choice.h"
#include "app/panel_instance.h"
#include "app/panel_log.h"
#include "app/panel_station.h"
#include "app/panel_toolkit.h"
#include "common/build_identity.h"
#include "common/escaped_text.h"
#include "os/instance_lock.h"

namespace kestrane::app {
namespace {

using station_log::recorder::StationRecorder;
using usb::binding::Avr309Library;

Ending UsageEnding(const std::string& message) {
    return {Stream::kError, "kestrane: " + message + "\nTry 'kestrane --help'.\n", kUsageStatus};
}

// The values given, checked in this order: the module library, the station
// log's folder, the monitoring configuration.
std::variant<ProgramChoice, std::string> Choose(const GivenArguments& given) {
    auto module = ChooseModuleLibrary(given.emulator, given.moduleLibrary);
    if (auto* message = std::get_if<std::string>(&module)) return std::move(*message);
    auto folder = ChooseStationLogFolder(given.stationLog);
    if (auto* message = std::get_if<std::string>(&folder)) return std::move(*message);
    auto monitoring = ChooseMonitoring(given.monitoring);
    if (auto* message = std::get_if<std::string>(&monitoring)) return std::move(*message);
    return ProgramChoice{std::get<usb::binding::ModuleLibraryChoice>(std::move(module)),
                         std::get<std::filesystem::path>(std::move(folder)),
                         std::get<std::optional<std::filesystem::path>>(std::move(monitoring))};
}

// The module library cannot be bound, or a call of it failed: nothing more
// can be sent, so say what is missing and where it was looked for.
void ReportFailure(PanelToolkit& toolkit, const std::string& message) {
    toolkit.WriteError("kestrane: " + message + "\n");
    toolkit.ShowErrorBox(message);
}

// Every entry of the library bound first, before the lock, the station log
// and the window, so neither window load's EEPROM read nor a tick of its
// timer ever reaches a library that lacks one: such a library is refused
// before a byte reaches the module, not at the first call of that entry with
// the transmitter on air. Loading a module library runs nothing of it (the
// real module's queue and the emulator's state start at the first call), so
// a start refused by the lock has touched no module. The refusal, if any.
std::optional<std::string> BindModule(Avr309Library& module) {
    try {
        module.Bind();
    } catch (const usb::binding::ModuleLibraryError& error) {
        return error.what();
    }
    return std::nullopt;
}

// The station log hears of the start (version, toolkit, library) and, when
// the library was refused, of its failure before the operator is told; of
// the panel's end once the operator has dismissed the box, as the panel
// closes.
bool StartPanel(const Avr309Library& module, const std::optional<std::string>& refusal, StationRecorder& recorder,
                PanelToolkit& toolkit, std::string_view version) {
    station_log::recorder::PanelStart start;
    start.version = std::string(version);
    start.toolkit = toolkit.Name();
    start.moduleLibrary = module.LoadedPath();
    start.emulator = module.IsEmulator();
    if (refusal) start.notLoaded = *refusal;
    recorder.PanelStarted(start);
    if (!refusal) return true;
    recorder.ModuleLibraryFailed(*refusal);
    ReportFailure(toolkit, *refusal);
    recorder.PanelClosed();
    return false;
}

// Window load, then, unless it failed, Label1 names the library, remote
// operation is served (nothing is subscribed before the controller has
// started) and the window runs until it closes. "panel closed" is written
// however it ends.
int RunWindow(PanelWindow& window, const Avr309Library& module, PanelStation& station) {
    StationRecorder& recorder = station.Recorder();
    window.Load();
    if (window.HasFailed()) {
        recorder.PanelClosed();
        return kFailureStatus;
    }
    window.ShowModuleLibrary(module.LoadedPath(), module.IsEmulator());
    window.ServeRemote(station);
    const int status = window.ShowAndRun();
    recorder.PanelClosed();
    return status;
}

// One panel per module, named from what was bound: taken before the station
// log or the monitoring hear of the start, so a refused start writes nothing
// there. A second start is refused, the running panel brought to the front
// where the platform allows it.
std::optional<os::InstanceLock> TakePanelLock(PanelToolkit& toolkit, const std::optional<PanelLockChoice>& choice) {
    if (!choice) return os::InstanceLock();
    os::InstanceLock lock = os::InstanceLock::Take(choice->name);
    switch (lock.outcome()) {
        case os::InstanceLock::Outcome::kHeld: return lock;
        case os::InstanceLock::Outcome::kHeldElsewhere:
            toolkit.RaiseRunningPanel(choice->name);
            ReportFailure(toolkit, AlreadyRunningMessage(*choice));
            return std::nullopt;
        case os::InstanceLock::Outcome::kFailed: break;
    }
    ReportFailure(toolkit,
                  "The panel cannot tell whether another panel drives " + choice->drive + ": " + lock.failure() + ".");
    return std::nullopt;
}

// A toolkit may end the process with exit() from inside its loop: Qt does
// when its X connection breaks (the window's client killed from outside).
// While the window runs, the exit handlers then write "panel closed" and
// close the station, as the loop's end would.
class EndAtExit {
public:
    explicit EndAtExit(std::function<void()> end) {
        static const bool registered = std::atexit(RunEnd) == 0;
        if (registered) end_ = std::move(end);
    }
    ~EndAtExit() { end_ = nullptr; }
    EndAtExit(const EndAtExit&) = delete;
    EndAtExit& operator=(const EndAtExit&) = delete;

private:
    static void RunEnd() {
        if (const std::function<void()> end = std::exchange(end_, nullptr)) end();
    }
    static inline std::function<void()> end_;
};

// A problem of the station log or the monitoring is said, and the panel
// goes on; only monitoring asked for by --monitoring that cannot start at
// all (its library missing or refused) stops it, before the log is opened.
std::unique_ptr<PanelStation> OpenStation(PanelToolkit& toolkit, const ProgramChoice& chosen) {
    try {
        return std::make_unique<PanelStation>(chosen.stationLog, chosen.monitoring,
                                              [&toolkit](const std::string& line) {
                                                  toolkit.WriteError("kestrane: " + common::ShortenedLine(line) + "\n");
                                              });
    } catch (const MonitoringUnavailable& unavailable) {
        ReportFailure(toolkit, unavailable.what());
        return nullptr;
    }
}

int RunPanel(PanelToolkit& toolkit, ProgramChoice chosen, std::string_view version) {
    std::optional<os::InstanceLock> lock;  // let go last, once the library and the station have closed
    Avr309Library module(std::move(chosen.module));
    const std::optional<std::string> refusal = BindModule(module);
    const std::optional<PanelLockChoice> lockChoice = ChoosePanelLock(module);
    lock = TakePanelLock(toolkit, lockChoice);
    if (!lock) return kFailureStatus;
    const std::unique_ptr<PanelStation> kept = OpenStation(toolkit, chosen);
    if (!kept) return kFailureStatus;
    PanelStation& station = *kept;
    StationRecorder& recorder = station.Recorder();
    try {
        if (!StartPanel(module, refusal, recorder, toolkit, version)) return kFailureStatus;
        station.DescribePanel(std::string(version), module.IsEmulator());
        const auto window = toolkit.MakeWindow(module, recorder, [&toolkit, &recorder](const std::string& message) {
            recorder.ModuleLibraryFailed(message);
            ReportFailure(toolkit, message);
        });
        if (lockChoice) window->AnswerRaising(lockChoice->name);
        const EndAtExit endAtExit([&station] {
            station.Recorder().PanelClosed();
            station.Close();
        });
        return RunWindow(*window, module, station);
    } catch (const std::exception& error) {
        // The window could not be made.
        ReportFailure(toolkit, error.what());
        recorder.PanelClosed();
        return kFailureStatus;
    }
}

}  // namespace

Decision Decide(const ParsedArguments& parsed, std::string_view version) {
    if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageEnding(error->message);
    if (const auto* request = std::get_if<Request>(&parsed)) {
        if (*request == Request::kHelp) return HelpAsked{};
        return Ending{Stream::kOutput, common::VersionLine("Kestrane", version) + "\n", 0};
    }
    auto choice = Choose(std::get<GivenArguments>(parsed));
    if (const auto* message = std::get_if<std::string>(&choice)) return UsageEnding(*message);
    return std::get<ProgramChoice>(std::move(choice));
}

int RunPanelProgram(PanelToolkit& toolkit, std::string_view version) {
    const std::vector<PanelOption>& options = PanelOptions();
    Decision decision = Decide(toolkit.ReadArguments(options), version);
    if (std::holds_alternative<HelpAsked>(decision)) {
        toolkit.ShowHelp(options);
        return 0;
    }
    if (const auto* ending = std::get_if<Ending>(&decision)) {
        toolkit.Tell(ending->stream, ending->text);
        return ending->status;
    }
    if (const auto why = toolkit.WhyNoWindow()) {
        toolkit.WriteError("kestrane: " + *why + "\n");
        return kFailureStatus;
    }
    return RunPanel(toolkit, std::get<ProgramChoice>(std::move(decision)), version);
}

}  // namespace kestrane::app
