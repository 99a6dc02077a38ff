// The panel's --monitoring FILE option and whether monitoring is configured:
// what the program start decides before it loads the monitoring library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrane::monitoring {

inline constexpr std::string_view kMonitoringOption = "monitoring";
inline constexpr std::string_view kMonitoringValueName = "FILE";
inline constexpr std::string_view kMonitoringOptionHelp =
    "Publish the panel's state and the station log to the MQTT broker this file configures (an absolute path); "
    "by default $XDG_CONFIG_HOME/kestrane/monitoring.conf, when there is one.";

// The file the option names (its bytes as given), or the message that says
// why it cannot be used.
std::variant<std::filesystem::path, std::string> ChooseMonitoringFile(const std::string& value);

// Whether there is monitoring to start: a file named, or anything standing
// at the default file's place (a problem with it is told once started).
bool MonitoringConfigured(const std::optional<std::filesystem::path>& named);

}  // namespace kestrane::monitoring
