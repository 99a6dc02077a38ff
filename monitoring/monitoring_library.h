// The seam between the panel and its monitoring library
// (libkestrane-monitoring.so, in the program's own private library folder):
// the panel loads it only when monitoring is configured, so libmosquitto and
// the TLS libraries are mapped only then. The library's two entries have C
// names; the panel refuses a library whose build differs from its own, since
// the objects that cross are the panel's own C++ types.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "monitoring/remote_desk.h"
#include "station_log/record/entry.h"
#include "station_log/recorder/station_recorder.h"
#include "station_log/writer/entry_sink.h"

namespace kestrane::monitoring {

inline constexpr std::string_view kMonitoringLibraryFileName = "libkestrane-monitoring.so";

// Changed with every change of what crosses the seam, with the version.
inline constexpr std::string_view kMonitoringBuild = KESTRANE_MONITORING_VERSION " interface 2";

// Site monitoring as the panel keeps it (StationMonitoring, behind the seam).
class StationMonitor {
public:
    virtual ~StationMonitor() = default;
    // From now until Stop, problems are also noted on the sink (the station
    // log), those said before first.
    virtual void NoteProblemsIn(station_log::writer::EntrySink& sink) = 0;
    // The panel's version and whether its module is our emulator, for the state.
    virtual void DescribePanel(std::string version, bool emulator) = 0;
    // StationLogOptions::written: an entry on stable storage.
    virtual void Written(const station_log::record::Entry& entry) = 0;
    // The recorder's event hook: the state after each window event.
    virtual void Told(const station_log::recorder::StationState& told, const std::string& statusText) = 0;
    // Remote operation, when the configuration asks for it: the desk the
    // window keeps, given once the window has loaded; nothing is
    // subscribed before. It must outlive Stop. The view the desk is shown
    // first is the configuration's.
    virtual void ServeRemote(RemoteDesk& desk) = 0;
    // The local operator stopped (true) or resumed (false) remote commands
    // at the window: the state says so; the window refuses them meanwhile.
    virtual void StopRemote(bool stopped) = 0;
    // The panel is closing: what is left, "offline", the disconnect; bounded.
    // Nothing is noted after it.
    virtual void Stop() = 0;
};

struct StationMonitorSetting {
    std::optional<std::filesystem::path> named;  // the file --monitoring names
    std::filesystem::path logFolder;
    std::function<void(const std::string& line)> say;  // a problem's line for stderr
};

// The entries' names, as the panel looks them up.
inline constexpr const char* kBuildEntry = "kestrane_monitoring_build";
inline constexpr const char* kMakeEntry = "kestrane_monitoring_make";

}  // namespace kestrane::monitoring

extern "C" {
// kMonitoringBuild of the library's build, NUL-terminated.
const char* kestrane_monitoring_build();
// A new monitor the caller owns; null when it could not be made.
kestrane::monitoring::StationMonitor* kestrane_monitoring_make(
    const kestrane::monitoring::StationMonitorSetting& setting) noexcept;
}
