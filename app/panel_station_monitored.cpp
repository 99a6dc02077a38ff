// The station on Linux: site monitoring publishes what the log makes
// durable and what the recorder saw; it stops before the log goes. The
// monitoring library (and with it libmosquitto and the TLS libraries) is
// loaded only when monitoring is configured.

#include <optional>
#include <utility>

#include "app/panel_log.h"
#include "app/panel_station.h"
#include "monitoring/monitoring_loader.h"
#include "monitoring/monitoring_option.h"
#include "monitoring/remote_desk.h"

namespace kestrane::app {

std::optional<PanelOption> MonitoringOption() {
    return PanelOption{{monitoring::kMonitoringOption},
                       monitoring::kMonitoringValueName,
                       monitoring::kMonitoringOptionHelp,
                       &GivenArguments::monitoring};
}

std::variant<std::optional<std::filesystem::path>, std::string> ChooseMonitoring(
    const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto file = monitoring::ChooseMonitoringFile(*value);
    if (auto* message = std::get_if<std::string>(&file)) return std::move(*message);
    return std::optional(std::get<std::filesystem::path>(std::move(file)));
}

namespace {

using Monitor = std::unique_ptr<monitoring::StationMonitor>;

std::string MonitoringUnavailableMessage(const std::string& problem) {
    return "Site monitoring cannot start: " + problem + ". Reinstall Kestrane, or start the panel without --" +
           std::string(monitoring::kMonitoringOption) + ".";
}

// None without a configuration. A library that cannot be used, or cannot
// start it, stops the panel when --monitoring asked for it; for the default
// file it is said and nothing is published, as for a problem in that file.
Monitor StartMonitor(const std::optional<std::filesystem::path>& named, const std::filesystem::path& logFolder,
                     const std::function<void(const std::string& line)>& warn) {
    if (!monitoring::MonitoringConfigured(named)) return nullptr;
    std::string problem = "the monitoring library could not start it";
    auto library = monitoring::LoadMonitoringLibrary(monitoring::MonitoringLibraryFile());
    if (const auto* refused = std::get_if<std::string>(&library)) {
        problem = *refused;
    } else if (Monitor monitor = std::get<monitoring::MonitoringLibrary>(library).Make({named, logFolder, warn})) {
        return monitor;
    }
    if (named) throw MonitoringUnavailable(MonitoringUnavailableMessage(problem));
    warn("monitoring: " + problem + "; nothing is published");
    return nullptr;
}

}  // namespace

// Made in this order and gone in the reverse: the monitoring stops before
// the log goes, and the log before the monitoring it tells. Its problems are
// noted in the log from "panel started" on.
class PanelStation::Kept {
public:
    Kept(const std::filesystem::path& logFolder, const std::optional<std::filesystem::path>& named,
         const std::function<void(const std::string& line)>& warn)
        : monitor_(StartMonitor(named, logFolder, warn)), log_(logFolder, warn, WrittenHook()) {
        if (!monitor_) return;
        log_.Recorder().OnStarted([this] { monitor_->NoteProblemsIn(log_.Sink()); });
        log_.Recorder().OnEvent([this](const auto& told, const std::string& status) { monitor_->Told(told, status); });
    }
    ~Kept() {
        if (monitor_) monitor_->Stop();
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    station_log::recorder::StationRecorder& Recorder() { return log_.Recorder(); }
    void DescribePanel(const std::string& version, bool emulator) {
        if (monitor_) monitor_->DescribePanel(version, emulator);
    }
    void ServeRemote(std::shared_ptr<monitoring::RemoteDesk> desk) {
        if (!monitor_) return;
        desk_ = std::move(desk);
        monitor_->ServeRemote(*desk_);
    }
    void StopRemote(bool stopped) {
        if (stopped) {
            log_.Recorder().RemoteCommandsStopped();
        } else {
            log_.Recorder().RemoteCommandsResumed();
        }
        if (monitor_) monitor_->StopRemote(stopped);
    }

private:
    std::function<void(const station_log::record::Entry& entry)> WrittenHook() {
        if (!monitor_) return {};
        return [this](const auto& entry) { monitor_->Written(entry); };
    }

    std::shared_ptr<monitoring::RemoteDesk> desk_;  // outlives the monitor, which may post to it until it stops
    Monitor monitor_;
    PanelLog log_;
};

PanelStation::PanelStation(const std::filesystem::path& logFolder,
                           const std::optional<std::filesystem::path>& monitoring,
                           std::function<void(const std::string& line)> warn)
    : kept_(std::make_unique<Kept>(logFolder, monitoring, std::move(warn))) {}

PanelStation::~PanelStation() = default;

station_log::recorder::StationRecorder& PanelStation::Recorder() { return kept_->Recorder(); }

void PanelStation::Close() { kept_.reset(); }

void PanelStation::DescribePanel(const std::string& version, bool emulator) { kept_->DescribePanel(version, emulator); }

void PanelStation::ServeRemote(std::shared_ptr<monitoring::RemoteDesk> desk) { kept_->ServeRemote(std::move(desk)); }

void PanelStation::StopRemote(bool stopped) { kept_->StopRemote(stopped); }

}  // namespace kestrane::app
