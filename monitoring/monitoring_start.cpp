/*
 * Turns the configuration file, the password file and the log folder into PublisherOptions and
 * starts a Publisher with them. Each step that fails returns null before a Publisher exists, so no
 * thread is started for a setup that cannot work.
 */
#include "monitoring/monitoring_start.h"

#include <utility>

#include "monitoring/configuration.h"

namespace kestrane::monitoring {

std::unique_ptr<Publisher> StartMonitoring(const std::optional<std::filesystem::path>& named,
                                           const std::filesystem::path& logFolder, EntryReader entriesAfter,
                                           std::function<void(const std::string& line)> problem, EntryNote note) {
    const std::optional<std::filesystem::path> file = named ? named : DefaultConfigurationFile();
    if (!file) return nullptr;
    // The flag tells the loader whether the file was named by the user or is the default one.
    const ReadConfiguration read = LoadConfiguration(*file, named.has_value());
    if (!read.configuration) {
        // No configuration and no problem text means there is nothing to tell, so the return is
        // silent.
        if (!read.problem.empty()) problem("monitoring: " + read.problem + "; nothing is published");
        return nullptr;
    }
    // An empty path is not absolute either, so a missing folder ends here too.
    if (!logFolder.is_absolute()) {
        problem("monitoring: there is no station log folder to publish from; nothing is published");
        return nullptr;
    }
    PublisherOptions options;
    options.configuration = *read.configuration;
    if (options.configuration.passwordFile) {
        ReadPassword password = LoadPassword(*options.configuration.passwordFile);
        if (!password.password) {
            problem("monitoring: " + read.passwordFileLine + ": " + password.problem + "; nothing is published");
            return nullptr;
        }
        options.password = std::move(password.password);
    }
    options.logFolder = logFolder;
    options.entriesAfter = std::move(entriesAfter);
    // Moved this late because the early returns above still call it.
    options.problem = std::move(problem);
    options.note = std::move(note);
    return std::make_unique<Publisher>(std::move(options));
}

}  // namespace kestrane::monitoring
