// The panel's side of the monitoring library's seam: where the library is,
// and loading it safely (os/own_library.h) with its build checked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "monitoring/monitoring_library.h"

namespace kestrane::monitoring {

// The library in the program's own private library folder, found from the
// program's own file (the same place in the build tree and in an install);
// empty when the program's folder cannot be told.
std::filesystem::path MonitoringLibraryFile();

class MonitoringLibrary {
public:
    explicit MonitoringLibrary(decltype(&kestrane_monitoring_make) make) : make_(make) {}

    // Null when the library could not make one.
    std::unique_ptr<StationMonitor> Make(const StationMonitorSetting& setting) const {
        return std::unique_ptr<StationMonitor>(make_(setting));
    }

private:
    decltype(&kestrane_monitoring_make) make_;
};

// The library loaded from exactly this file, or why it cannot be used
// ("the monitoring library FILE is writable by other users", ...). It stays
// loaded until the program ends.
std::variant<MonitoringLibrary, std::string> LoadMonitoringLibrary(const std::filesystem::path& file);

}  // namespace kestrane::monitoring
