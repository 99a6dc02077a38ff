// What the panel keeps beside its window: the station log with its recorder
// and, where the platform has it (Linux), site monitoring fed from both.
// The monitored and the unmonitored station are each a file of their own;
// the build takes the platform's.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/option_table.h"
#include "station_log/recorder/station_recorder.h"

namespace kestrane::monitoring {
class RemoteDesk;  // where the platform monitors: monitoring/remote_desk.h
}

namespace kestrane::app {

// --monitoring FILE where the platform monitors; nullopt elsewhere.
std::optional<PanelOption> MonitoringOption();

// The file the value of --monitoring names (nullopt when not given), or the
// message that says why it cannot be used.
std::variant<std::optional<std::filesystem::path>, std::string> ChooseMonitoring(
    const std::optional<std::string>& value);

// --monitoring asked for site monitoring that cannot start (its library is
// missing or refused): the panel does not start. what(): the message.
class MonitoringUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PanelStation {
public:
    // monitoring: the file --monitoring names, if any. warn: told each
    // problem of the log or the monitoring as one line, without the
    // program's name; possibly from another thread. Throws
    // MonitoringUnavailable before the log is opened.
    PanelStation(const std::filesystem::path& logFolder, const std::optional<std::filesystem::path>& monitoring,
                 std::function<void(const std::string& line)> warn);
    ~PanelStation();
    PanelStation(const PanelStation&) = delete;
    PanelStation& operator=(const PanelStation&) = delete;

    station_log::recorder::StationRecorder& Recorder();
    // Ends the monitoring and the log now, what they hold written and sent;
    // nothing may be recorded after.
    void Close();
    // The panel's version and whether its module is our emulator, once bound.
    void DescribePanel(const std::string& version, bool emulator);
    // Remote operation, once the window has loaded: the monitor, when one
    // runs, takes the window's desk, which the station keeps until the
    // monitor has stopped. Nothing where the platform has no monitoring.
    void ServeRemote(std::shared_ptr<monitoring::RemoteDesk> desk);
    // The local operator stopped (true) or resumed (false) remote commands
    // at the window: the log's entry, then the monitor is told.
    void StopRemote(bool stopped);

private:
    class Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace kestrane::app
