// The station log's recorder: watches the controller at its ports and turns
// each window event into entries on a sink, each with the serial bytes sent
// for it, in order. It keeps what the transmitter was last told, for the
// "panel closed" entry and for whoever publishes the station's state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "control/controller_state.h"
#include "control/controller_watch.h"
#include "station_log/recorder/event_entries.h"
#include "station_log/writer/entry_sink.h"

namespace kestrane::station_log::recorder {

// What the transmitter was last told, from the bytes the module took; each
// part unset until something told it. The channel and the fine tuning are
// the last channel byte's and control byte's; power and the test bar are
// what the last entry that switched them said.
struct StationState {
    std::optional<bool> onAir;
    std::optional<int> channel;
    std::optional<bool> testBar;
    std::optional<int> fineTuning;
    bool linkLost = false;  // the last poll of the module went unanswered
};

// How the panel starts, for its "panel started" entry.
struct PanelStart {
    std::string version;         // "3.05"
    std::string toolkit;         // "Qt 6.4.2", "Win32"
    std::string moduleLibrary;   // the file loaded, UTF-8; empty when it could not be loaded
    bool emulator = false;       // the file is our emulator
    std::string notLoaded = {};  // why it could not be loaded: the binding's message, which names the file
};

class StationRecorder final : public ControllerWatch {
public:
    // Told after each window event, its entries written.
    using EventHook = std::function<void(const StationState& state, const std::string& statusText)>;

    // sink must outlive the recorder.
    explicit StationRecorder(writer::EntrySink& sink) : sink_(sink) {}

    void OnEvent(EventHook hook) { hook_ = std::move(hook); }
    // Told once, right after the recorder's first entry ("panel started") is
    // written, so that what others note in the log (monitoring's problems
    // found at start) comes after it.
    void OnStarted(std::function<void()> hook) { started_ = std::move(hook); }

    void PanelStarted(const PanelStart& start);
    // message: the binding's, which names the file and what is missing.
    void ModuleLibraryFailed(const std::string& message);
    void PanelClosed();
    // The local operator stopped or resumed remote commands at the window.
    void RemoteCommandsStopped();
    void RemoteCommandsResumed();
    // ControllerWatch: a "remote command taken" entry, on stable storage
    // before the request's first byte is sent.
    void RemoteRequestTaken(const RemoteRequest& request) override;
    // The sequence of the last entry the last event made; none when it made
    // none or the log could not write it.
    std::optional<std::uint64_t> LastEventSequence() const;

    // ControllerWatch.
    void EventBegins(WindowEvent event, const ControllerState& before, const RemoteRequest* remote) override;
    void EventEnds(WindowEvent event, const ControllerState& after) override;
    void ByteSent(std::uint8_t data, const ModuleReply& reply) override;
    void EepromWritten(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) override;
    void EepromRead(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) override;
    void Polled(const ModuleReply& reply) override;
    void StatusShown(std::string_view text) override;
    void ChannelShown(const std::string& channelText) override;
    void TunerRead(int position) override;

private:
    std::optional<std::uint64_t> Append(std::string_view event, std::string details, const std::vector<SentByte>& sent);
    void Learn(const PlannedEntry& entry);

    writer::EntrySink& sink_;
    EventHook hook_;
    std::function<void()> started_;
    StationState state_;
    std::string statusText_;  // the status the window last showed; empty before the first
    ControllerState before_;
    std::string origin_;  // ", by remote operator ..." for a remote event's entries; else empty
    std::optional<std::uint64_t> lastEventSequence_;
    SeenAtPorts seen_;
    std::set<WindowEvent> refusedDuringLoss_;  // controls whose refused click this loss has told
    // Entries whose bytes went out after the last poll the module answered:
    // a queue in the library may still drop them, so a loss names them.
    std::vector<std::string> sentSinceAnswer_;
};

// "on air, channel 46, test bar on, fine tuning 5", with "not told" for
// what nothing told yet.
std::string DescribeTold(const StationState& state);

}  // namespace kestrane::station_log::recorder
