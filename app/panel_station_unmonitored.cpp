// The station where the platform has no site monitoring (Windows): the
// station log and its recorder alone, and no --monitoring option.

#include <utility>

#include "app/panel_log.h"
#include "app/panel_station.h"

namespace kestrane::app {

std::optional<PanelOption> MonitoringOption() { return std::nullopt; }

std::variant<std::optional<std::filesystem::path>, std::string> ChooseMonitoring(const std::optional<std::string>&) {
    return std::nullopt;
}

class PanelStation::Kept {
public:
    Kept(const std::filesystem::path& logFolder, std::function<void(const std::string& line)> warn)
        : log_(logFolder, std::move(warn)) {}

    station_log::recorder::StationRecorder& Recorder() { return log_.Recorder(); }

private:
    PanelLog log_;
};

PanelStation::PanelStation(const std::filesystem::path& logFolder, const std::optional<std::filesystem::path>&,
                           std::function<void(const std::string& line)> warn)
    : kept_(std::make_unique<Kept>(logFolder, std::move(warn))) {}

PanelStation::~PanelStation() = default;

station_log::recorder::StationRecorder& PanelStation::Recorder() { return kept_->Recorder(); }

void PanelStation::Close() { kept_.reset(); }

void PanelStation::DescribePanel(const std::string&, bool) {}

// No monitoring, so no remote operation: no desk is served, and the window
// offers no stop.
void PanelStation::ServeRemote(std::shared_ptr<monitoring::RemoteDesk>) {}

void PanelStation::StopRemote(bool) {}

}  // namespace kestrane::app
