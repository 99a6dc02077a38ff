/*
 * Decides from the --monitoring value and the default file's place whether there is monitoring to
 * start, without reading a configuration.
 */
#include "monitoring/monitoring_option.h"

#include <system_error>

#include "common/path_arguments.h"
#include "common/escaped_text.h"
#include "monitoring/configuration.h"

namespace kestrane::monitoring {

std::variant<std::filesystem::path, std::string> ChooseMonitoringFile(const std::string& value) {
    const std::string option = "--" + std::string(kMonitoringOption);
    if (value.empty()) return option + " needs a file";
    auto file = common::AbsolutePathArgument(value);
    if (!file) return common::RelativePathRefusal(option, value, "the panel");
    return *std::move(file);
}

bool MonitoringConfigured(const std::optional<std::filesystem::path>& named) {
    if (named) return true;
    const std::optional<std::filesystem::path> file = DefaultConfigurationFile();
    std::error_code error;
    // symlink_status does not follow a link, so a dangling one still counts as configured. So does
    // a place that cannot be examined, since its type is then not not_found.
    return file && std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace kestrane::monitoring
