// What the program start does for site monitoring: reads the configuration
// and the password, and starts the publisher; nothing without a file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "monitoring/outbox.h"
#include "monitoring/publisher.h"

namespace kestrane::monitoring {

// The panel's --monitoring FILE option.
inline constexpr std::string_view kMonitoringOption = "monitoring";
inline constexpr std::string_view kMonitoringValueName = "FILE";
inline constexpr std::string_view kMonitoringOptionHelp =
    "Publish the panel's state and the station log to the MQTT broker this file configures (an absolute path); "
    "by default $XDG_CONFIG_HOME/kestrane/monitoring.conf, when there is one.";

// The file the option names (its bytes as given), or the message that says
// why it cannot be used.
std::variant<std::filesystem::path, std::string> ChooseMonitoringFile(const std::string& value);

// `named`: the file --monitoring names, else the default file. A problem
// with the configuration or the password is told (one line starting
// "monitoring: ") and nothing is published; so is every later problem of
// the publisher.
std::unique_ptr<Publisher> StartMonitoring(const std::optional<std::filesystem::path>& named,
                                           const std::filesystem::path& logFolder, EntryReader entriesAfter,
                                           std::function<void(const std::string& line)> problem);

}  // namespace kestrane::monitoring
