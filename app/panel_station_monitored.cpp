// The station on Linux: site monitoring publishes what the log makes
// durable and what the recorder saw; it stops before the log goes.

#include <optional>
#include <utility>

#include "app/panel_log.h"
#include "app/panel_station.h"
#include "monitoring/monitoring_start.h"
#include "monitoring/station_monitoring.h"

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

// Made in this order and gone in the reverse: the monitoring stops (noting_)
// before the log goes, and the log before the monitoring it tells. Its
// problems are noted in the log from "panel started" on.
class PanelStation::Kept {
public:
    Kept(const std::filesystem::path& logFolder, const std::optional<std::filesystem::path>& named,
         std::function<void(const std::string& line)> warn)
        : monitoring_(named, logFolder, warn),
          log_(logFolder, warn, [this](const auto& entry) { monitoring_.Written(entry); }) {
        log_.Recorder().OnStarted([this] { noting_.emplace(monitoring_.NoteProblemsIn(log_.Sink())); });
        log_.Recorder().OnEvent(
            [this](const auto& told, const std::string& status) { monitoring_.Told(told, status); });
    }

    station_log::recorder::StationRecorder& Recorder() { return log_.Recorder(); }
    void DescribePanel(const std::string& version, bool emulator) { monitoring_.DescribePanel(version, emulator); }

private:
    monitoring::StationMonitoring monitoring_;
    PanelLog log_;
    std::optional<monitoring::StationMonitoring::Noting> noting_;
};

PanelStation::PanelStation(const std::filesystem::path& logFolder,
                           const std::optional<std::filesystem::path>& monitoring,
                           std::function<void(const std::string& line)> warn)
    : kept_(std::make_unique<Kept>(logFolder, monitoring, std::move(warn))) {}

PanelStation::~PanelStation() = default;

station_log::recorder::StationRecorder& PanelStation::Recorder() { return kept_->Recorder(); }

void PanelStation::Close() { kept_.reset(); }

void PanelStation::DescribePanel(const std::string& version, bool emulator) { kept_->DescribePanel(version, emulator); }

}  // namespace kestrane::app
