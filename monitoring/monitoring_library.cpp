// The monitoring library's side of the seam: StationMonitoring behind the
// two entries the panel looks up.

#include "monitoring/monitoring_library.h"

#include <exception>
#include <optional>
#include <utility>

#include "monitoring/station_monitoring.h"

namespace kestrane::monitoring {
namespace {

// Passes the calls that cross the seam on to the StationMonitoring it owns, and holds the Noting
// that NoteProblemsIn returns until Stop, or until a later call replaces it.
class LibraryStationMonitor final : public StationMonitor {
public:
    explicit LibraryStationMonitor(const StationMonitorSetting& setting)
        : monitoring_(setting.named, setting.logFolder, setting.say) {}
    // Stop may already have been called by the owner, so it runs a second time here; resetting an
    // empty noting_ does nothing.
    ~LibraryStationMonitor() override { Stop(); }
    LibraryStationMonitor(const LibraryStationMonitor&) = delete;
    LibraryStationMonitor& operator=(const LibraryStationMonitor&) = delete;

    void NoteProblemsIn(station_log::writer::EntrySink& sink) override {
        noting_.emplace(monitoring_.NoteProblemsIn(sink));
    }
    void DescribePanel(std::string version, bool emulator) override {
        monitoring_.DescribePanel(std::move(version), emulator);
    }
    void Written(const station_log::record::Entry& entry) override { monitoring_.Written(entry); }
    void Told(const station_log::recorder::StationState& told, const std::string& statusText) override {
        monitoring_.Told(told, statusText);
    }
    void ServeRemote(RemoteDesk& desk) override { monitoring_.ServeRemote(desk); }
    void StopRemote(bool stopped) override { monitoring_.StopRemote(stopped); }
    void Stop() override {
        // The noting ends before the monitoring stops; swapping the two would leave the sink in
        // use during the stop.
        noting_.reset();
        monitoring_.Stop();
    }

private:
    StationMonitoring monitoring_;
    // Declared after monitoring_, so it is destroyed first and the object it came from is still
    // there.
    std::optional<StationMonitoring::Noting> noting_;
};

}  // namespace
}  // namespace kestrane::monitoring

extern "C" {

__attribute__((visibility("default"))) const char* kestrane_monitoring_build() {
    // The view spans a whole string literal, so data() ends in a NUL as the C entry needs.
    return kestrane::monitoring::kMonitoringBuild.data();
}

// Nothing is thrown across the seam.
__attribute__((visibility("default"))) kestrane::monitoring::StationMonitor* kestrane_monitoring_make(
    const kestrane::monitoring::StationMonitorSetting& setting) noexcept {
    try {
        // The caller takes ownership; if the constructor throws, new frees the storage itself and
        // the handler turns the exception into null.
        return new kestrane::monitoring::LibraryStationMonitor(setting);
    } catch (const std::exception&) {
        return nullptr;
    }
}
}
