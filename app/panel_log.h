// The station log as both programs keep it: the --station-log option, and
// the log with its recorder, which the window is given as its watch. The
// log never stops the panel: one that cannot be opened is said on stderr
// and the panel runs without it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "station_log/recorder/station_recorder.h"
#include "station_log/writer/entry_sink.h"
#include "station_log/writer/station_log.h"

namespace kestrane::app {

inline constexpr std::string_view kStationLogOption = "station-log";
inline constexpr std::string_view kStationLogValueName = "DIR";
inline constexpr std::string_view kStationLogOptionHelp =
    "Keep the station log, the transmitter's operating log, in this folder (an absolute path); "
    "by default in the user's own state folder.";

// The folder, or the message that says why the option cannot be used.
using StationLogFolderOrError = std::variant<std::filesystem::path, std::string>;

// folder: the value of --station-log, when given; the default folder
// otherwise.
StationLogFolderOrError ChooseStationLogFolder(const std::optional<std::string>& folder);

class PanelLog {
public:
    // warn: told each problem of the log as one line, without the
    // program's name; possibly from the log's own thread. written: told
    // each entry once it is on stable storage (StationLogOptions::written).
    PanelLog(const std::filesystem::path& folder, std::function<void(const std::string& line)> warn,
             std::function<void(const station_log::record::Entry& entry)> written = {});
    ~PanelLog();
    PanelLog(const PanelLog&) = delete;
    PanelLog& operator=(const PanelLog&) = delete;

    station_log::recorder::StationRecorder& Recorder() { return recorder_; }
    // Where entries of the panel's own go: the log, or nowhere without one.
    station_log::writer::EntrySink& Sink() {
        return log_ ? static_cast<station_log::writer::EntrySink&>(*log_) : nowhere_;
    }

private:
    // Where entries go when the log could not be opened: said once, then
    // nowhere.
    class Nowhere final : public station_log::writer::EntrySink {
    public:
        std::optional<std::uint64_t> Append(std::string_view, std::string, std::vector<std::uint8_t>) override {
            return std::nullopt;
        }
    };

    std::unique_ptr<station_log::writer::StationLog> log_;
    Nowhere nowhere_;
    station_log::recorder::StationRecorder recorder_;
};

}  // namespace kestrane::app
