// Site monitoring as the panel keeps it: the publisher fed from the station
// log (its folder is the outbox, each entry told once it is durable) and
// from the recorder's view of what the transmitter was last told; its
// problems said on stderr and noted in the station log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitoring/publisher.h"
#include "monitoring/remote_desk.h"
#include "station_log/record/entry.h"
#include "station_log/recorder/station_recorder.h"
#include "station_log/writer/entry_sink.h"

namespace kestrane::monitoring {

// What the state message says for the recorder's view and the window's status.
PanelState PanelStateOf(const station_log::recorder::StationState& told, const std::string& statusText,
                        const std::string& version, bool emulator);

// The station log's entries after a sequence, a batch at a time, read from
// its folder, for the publisher to hand out: the published mark is raised to
// the last of them first (station_log/record/published_mark.h); when it
// cannot be, those past the mark are left out and the problem told.
EntryReader StationLogEntries(const std::filesystem::path& logFolder,
                              std::function<void(const std::string& line)> problem = {});

class StationMonitoring {
public:
    // named: the file --monitoring names; otherwise the default file, and
    // without it nothing is published. say: a problem's line for stderr.
    StationMonitoring(const std::optional<std::filesystem::path>& named, const std::filesystem::path& logFolder,
                      std::function<void(const std::string& line)> say);
    ~StationMonitoring();
    StationMonitoring(const StationMonitoring&) = delete;
    StationMonitoring& operator=(const StationMonitoring&) = delete;

    // While it lives, problems are also noted on a sink (the station log),
    // those said before first; when it goes the monitoring stops, so it
    // is made after the sink and goes before it.
    class Noting {
    public:
        explicit Noting(StationMonitoring& monitoring) : monitoring_(&monitoring) {}
        Noting(Noting&& other) noexcept : monitoring_(std::exchange(other.monitoring_, nullptr)) {}
        Noting& operator=(Noting&&) = delete;
        ~Noting() {
            if (monitoring_) monitoring_->Stop();
        }

    private:
        StationMonitoring* monitoring_;
    };
    [[nodiscard]] Noting NoteProblemsIn(station_log::writer::EntrySink& sink);
    // The panel's version and whether its module is our emulator, for the state.
    void DescribePanel(std::string version, bool emulator);

    // StationLogOptions::written: an entry on stable storage, handed to the
    // publisher's thread, which covers it by the published mark before it
    // goes out.
    void Written(const station_log::record::Entry& entry);
    // The recorder's event hook: the state after each window event.
    void Told(const station_log::recorder::StationState& told, const std::string& statusText);

    // Remote operation (StationMonitor::ServeRemote, StopRemote).
    void ServeRemote(RemoteDesk& desk);
    void StopRemote(bool stopped);

    // The panel is closing: what is left, "offline", the disconnect; bounded.
    void Stop();

private:
    void Problem(const std::string& line);
    // An entry of monitoring's own on the sink, on the publisher's thread.
    std::optional<std::uint64_t> NoteEntry(std::string_view event, std::string details);
    void SetSink(station_log::writer::EntrySink* sink);

    std::function<void(const std::string& line)> say_;
    std::filesystem::path logFolder_;
    std::mutex sinkMutex_;
    station_log::writer::EntrySink* sink_ = nullptr;
    std::vector<std::string> unnoted_;  // said before there was a sink
    std::string version_;
    bool emulator_ = false;
    std::unique_ptr<Publisher> publisher_;
    std::mutex remoteMutex_;
    RemoteDesk* desk_ = nullptr;
    bool remoteStopped_ = false;
};

}  // namespace kestrane::monitoring
