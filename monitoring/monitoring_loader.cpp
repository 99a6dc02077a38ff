/*
 * Finds the monitoring library from the program's own folder, opens it and looks up its two
 * entries by name. The checks run in a fixed order: file, handle, both entries, build. The make
 * entry is handed on uncalled in a MonitoringLibrary once they all pass; otherwise the caller gets
 * a message.
 */
#include "monitoring/monitoring_loader.h"

#include "common/path_text.h"
#include "os/own_library.h"

namespace kestrane::monitoring {

std::filesystem::path MonitoringLibraryFile() {
    const std::filesystem::path programFolder = os::ProgramFolder();
    if (programFolder.empty()) return {};
    // Works on the text alone: a "bin/../lib" in the joined path becomes "lib", and symbolic links
    // are not resolved.
    return (programFolder / KESTRANE_MONITORING_FOLDER_FROM_PROGRAM / kMonitoringLibraryFileName).lexically_normal();
}

std::variant<MonitoringLibrary, std::string> LoadMonitoringLibrary(const std::filesystem::path& file) {
    if (file.empty()) return "the monitoring library cannot be found: the program's own folder cannot be told";
    const std::string named = "the monitoring library " + common::ShownPath(file) + " ";
    const os::OpenedOwnLibrary opened = os::OpenOwnLibrary(file);
    if (!opened.handle) return named + opened.problem;
    const auto build =
        reinterpret_cast<decltype(&kestrane_monitoring_build)>(os::OwnLibraryEntry(opened.handle, kBuildEntry));
    const auto make =
        reinterpret_cast<decltype(&kestrane_monitoring_make)>(os::OwnLibraryEntry(opened.handle, kMakeEntry));
    if (!build || !make) return named + "is not the panel's monitoring library: it lacks its entries";
    // Build is asked before make is ever called, as make already takes a C++ object across the
    // seam.
    const std::string_view its = build();
    if (its != kMonitoringBuild) {
        return named + "is of another build (" + std::string(its) + ") than this panel (" +
               std::string(kMonitoringBuild) + ")";
    }
    return MonitoringLibrary(make);
}

}  // namespace kestrane::monitoring
