/*
 * Holds the rows that parsing and help both work from; a row's member pointer or Request tells the
 * parser what to do, so a new option needs no parser code of its own.
 */
#include "app/option_table.h"

#include "app/module_choice.h"
#include "app/panel_log.h"
#include "app/panel_station.h"

namespace kestrane::app {

const std::vector<PanelOption>& PanelOptions() {
    // Built once, on the first call, so the returned reference and pointers to its rows stay valid
    // afterwards. The rows hold views, so their texts must outlive the table.
    static const std::vector<PanelOption> options = [] {
        // Help's and the version's texts are Qt's own, which Qt prints for them.
        std::vector<PanelOption> rows{
            {{"?", "h", "help"}, {}, "Displays help on commandline options.", Request::kHelp},
            {{"v", "version"}, {}, "Displays version information.", Request::kVersion},
            {{kEmulatorOption}, {}, kEmulatorOptionHelp, &GivenArguments::emulator},
            {{kModuleLibraryOption}, kModuleLibraryValueName, kModuleLibraryOptionHelp, &GivenArguments::moduleLibrary},
            {{kStationLogOption}, kStationLogValueName, kStationLogOptionHelp, &GivenArguments::stationLog},
        };
        if (auto monitoring = MonitoringOption()) rows.push_back(std::move(*monitoring));
        return rows;
    }();
    return options;
}

// Counts characters only: "?" becomes "-?", "version" becomes "--version".
std::string Spelled(std::string_view name) { return (name.size() == 1 ? "-" : "--") + std::string(name); }

}  // namespace kestrane::app
