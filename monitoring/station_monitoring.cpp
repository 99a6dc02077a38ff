#include "monitoring/station_monitoring.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "monitoring/monitoring_start.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/published_mark.h"

namespace kestrane::monitoring {

using station_log::record::Entry;

PanelState PanelStateOf(const station_log::recorder::StationState& told, const std::string& statusText,
                        const std::string& version, bool emulator) {
    PanelState state;
    state.onAir = told.onAir;
    state.channel = told.channel;
    state.testBar = told.testBar;
    state.fineTuning = told.fineTuning;
    state.linkOk = !told.linkLost;
    state.status = statusText;
    state.emulator = emulator;
    state.version = version;
    return state;
}

EntryReader StationLogEntries(const std::filesystem::path& logFolder, std::function<void(const std::string&)> problem) {
    // One cursor for the outbox's asks, which come one after another on the
    // publisher's thread: a backlog is read on from where the last batch ended.
    auto cursor = std::make_shared<station_log::record::EntryCursor>(logFolder);
    // Said once until the mark can be raised again.
    auto said = std::make_shared<std::atomic<bool>>(false);
    return [logFolder, cursor, problem = std::move(problem), said](std::uint64_t after, std::size_t limit) {
        std::vector<Entry> entries;
        for (auto& placed : cursor->After(after, limit)) entries.push_back(std::move(placed.entry));
        if (entries.empty()) return entries;
        // The whole batch is marked at once: one replacement of the file.
        const std::string failure = station_log::record::RaisePublishedMark(logFolder, entries.back().sequence);
        if (failure.empty()) {
            *said = false;
            return entries;
        }
        if (problem && !said->exchange(true))
            problem("monitoring: " + failure + "; entries past the published mark wait");
        const auto marked = station_log::record::ReadPublishedMark(logFolder).sequence.value_or(0);
        std::erase_if(entries, [marked](const Entry& entry) { return entry.sequence > marked; });
        return entries;
    };
}

StationMonitoring::StationMonitoring(const std::optional<std::filesystem::path>& named,
                                     const std::filesystem::path& logFolder,
                                     std::function<void(const std::string& line)> say)
    : say_(std::move(say)), logFolder_(logFolder) {
    publisher_ = StartMonitoring(
        named, logFolder, StationLogEntries(logFolder, [this](const std::string& line) { Problem(line); }),
        [this](const std::string& line) { Problem(line); },
        [this](std::string_view event, std::string details) { return NoteEntry(event, std::move(details)); });
}

StationMonitoring::~StationMonitoring() { Stop(); }

namespace {

constexpr std::size_t kMostUnnoted = 16;

void Note(station_log::writer::EntrySink& sink, const std::string& line) {
    constexpr std::string_view kPrefix = "monitoring: ";
    sink.Append(station_log::record::kEventMonitoringProblem,
                line.substr(line.starts_with(kPrefix) ? kPrefix.size() : 0), {});
}

}  // namespace

void StationMonitoring::Problem(const std::string& line) {
    if (say_) say_(line);
    const std::lock_guard lock(sinkMutex_);
    if (sink_)
        Note(*sink_, line);
    else if (unnoted_.size() < kMostUnnoted)
        unnoted_.push_back(line);
}

StationMonitoring::Noting StationMonitoring::NoteProblemsIn(station_log::writer::EntrySink& sink) {
    SetSink(&sink);
    return Noting(*this);
}

std::optional<std::uint64_t> StationMonitoring::NoteEntry(std::string_view event, std::string details) {
    const std::lock_guard lock(sinkMutex_);
    if (!sink_) return std::nullopt;
    return sink_->Append(event, std::move(details), {});
}

void StationMonitoring::SetSink(station_log::writer::EntrySink* sink) {
    const std::lock_guard lock(sinkMutex_);
    sink_ = sink;
    if (!sink_) return;
    for (const std::string& line : unnoted_) Note(*sink_, line);
    unnoted_.clear();
}

void StationMonitoring::DescribePanel(std::string version, bool emulator) {
    version_ = std::move(version);
    emulator_ = emulator;
}

// On the writer's thread, which must not append: a mark that cannot be
// raised is only said, and the entry waits in the log for the outbox.
void StationMonitoring::Written(const Entry& entry) {
    if (publisher_) publisher_->EntryWritten(entry);
}

void StationMonitoring::Told(const station_log::recorder::StationState& told, const std::string& statusText) {
    if (publisher_) publisher_->StateChanged(PanelStateOf(told, statusText, version_, emulator_));
}

void StationMonitoring::Stop() {
    if (publisher_) publisher_->Stop();
    SetSink(nullptr);
}

// Without a publisher (monitoring not configured, or its configuration
// refused) the desk is told at once that no command is taken.
void StationMonitoring::ServeRemote(RemoteDesk& desk) {
    {
        const std::lock_guard lock(remoteMutex_);
        desk_ = &desk;
    }
    if (publisher_)
        publisher_->ServeRemote(desk);
    else
        desk.Show({});
}

void StationMonitoring::StopRemote(bool stopped) {
    {
        const std::lock_guard lock(remoteMutex_);
        remoteStopped_ = stopped;
    }
    if (publisher_) publisher_->StopRemote(stopped);
}

}  // namespace kestrane::monitoring
