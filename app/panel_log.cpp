/*
 * Settles the station log's folder and opens the log there. A bad option value comes back as a
 * message, while a missing default travels on as an empty path that is refused only at opening. A
 * log that fails to open becomes a warning and a null pointer, and the recorder then writes to a
 * sink that drops its entries.
 */
#include "app/panel_log.h"

#include <exception>
#include <utility>

#include "common/path_arguments.h"
#include "common/path_text.h"

namespace kestrane::app {
namespace {

namespace writer = station_log::writer;

std::unique_ptr<writer::StationLog> Open(const std::filesystem::path& folder,
                                         std::function<void(const std::string& line)> warn,
                                         std::function<void(const station_log::record::Entry& entry)> written) {
    // An empty path is not absolute, so a missing default folder ends here too.
    if (!folder.is_absolute()) {
        warn("no station log is kept: there is no folder for it (name one with --" + std::string(kStationLogOption) +
             ")");
        return nullptr;
    }
    try {
        writer::StationLogOptions options;
        options.folder = folder;
        options.who = writer::ThisOperator();
        // Copied, not moved, because the catch below still calls warn if the log's constructor
        // throws.
        options.warn = warn;
        options.written = std::move(written);
        return std::make_unique<writer::StationLog>(std::move(options));
    } catch (const std::exception& error) {
        warn("no station log is kept in " + common::ShownPath(folder) + ": " + error.what());
        return nullptr;
    }
}

}  // namespace

StationLogFolderOrError ChooseStationLogFolder(const std::optional<std::string>& folder) {
    if (!folder) {
        // No default (no home to put it in) is told when the log is opened.
        try {
            return writer::DefaultFolder();
        } catch (const std::exception&) {
            return std::filesystem::path();
        }
    }
    const std::string option = "--" + std::string(kStationLogOption);
    // Tested before the path is read, so an empty value gets its own message.
    if (folder->empty()) return option + " needs a folder";
    std::optional<std::filesystem::path> path = common::AbsolutePathArgument(*folder);
    if (!path) {
        return common::RelativePathRefusal(option, *folder, "the panel");
    }
    return *std::move(path);
}

// Sink() reads log_ and may return nowhere_, so recorder_ must stay declared after both;
// destruction in reverse order then ends the recorder before its sink.
PanelLog::PanelLog(const std::filesystem::path& folder, std::function<void(const std::string& line)> warn,
                   std::function<void(const station_log::record::Entry& entry)> written)
    : log_(Open(folder, std::move(warn), std::move(written))), recorder_(Sink()) {}

PanelLog::~PanelLog() = default;

}  // namespace kestrane::app
