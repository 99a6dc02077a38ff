#include "station_log/recorder/station_recorder.h"

#include <exception>
#include <utility>
#include <vector>

#include "common/build_identity.h"
#include "common/escaped_text.h"
#include "control/controller.h"
#include "control/serial_meaning.h"
#include "station_log/record/entry.h"
#include "station_log/recorder/remote_entries.h"

namespace kestrane::station_log::recorder {
namespace {

// How many entries a "link lost" entry names; the rest are counted.
constexpr std::size_t kMostNamed = 8;

// "channel changed (83)": an entry by its event and the bytes it carries.
std::string Named(const PlannedEntry& entry) {
    std::string bytes;
    for (const SentByte& byte : entry.sent) bytes += (bytes.empty() ? "" : " ") + std::to_string(byte.data);
    return std::string(entry.event) + " (" + bytes + ")";
}

// What a loss puts in doubt: the entries whose bytes left after the module
// last answered, which the library may have dropped when it fell silent.
std::string PossiblyNotTaken(const std::vector<std::string>& named) {
    if (named.empty()) return "; nothing was sent since the module last answered";
    std::string text = "; sent since the module last answered, so possibly not taken: ";
    for (std::size_t i = 0; i < named.size() && i < kMostNamed; ++i) text += (i > 0 ? ", " : "") + named[i];
    if (named.size() > kMostNamed) text += " and " + common::Counted(named.size() - kMostNamed, "more", "more");
    return text;
}

std::string Part(const std::optional<bool>& flag, std::string_view name, std::string_view on, std::string_view off) {
    if (!flag) return std::string(name) + " not told";
    return std::string(*flag ? on : off);
}

std::string Part(const std::optional<int>& value, std::string_view name) {
    return std::string(name) + (value ? " " + std::to_string(*value) : " not told");
}

// The binding's message, whose paragraphs (on Windows) become one line.
std::string OneLine(const std::string& message) {
    std::string line;
    for (const char c : message) {
        if (c != '\n' && c != '\r') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return common::Escaped(line);
}

// The binding's message as the end of a sentence: "the module library ...".
std::string AsClause(std::string message) {
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z')
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return message;
}

}  // namespace

std::string DescribeTold(const StationState& state) {
    return Part(state.onAir, "power", "on air", "off air") + ", " + Part(state.channel, "channel") + ", " +
           Part(state.testBar, "test bar", "test bar on", "test bar off") + ", " +
           Part(state.fineTuning, "fine tuning");
}

void StationRecorder::PanelStarted(const PanelStart& start) {
    std::string details = "Kestrane " + start.version + " (" + std::string(common::BuildArchitecture()) + "), window " +
                          start.toolkit + ", ";
    if (!start.moduleLibrary.empty()) {
        details += "module library " + common::Escaped(start.moduleLibrary);
        details += start.emulator ? " (our emulator, not the transmitter's module)" : " (not our emulator)";
    } else if (start.notLoaded.empty()) {
        details += "the module library could not be loaded";
    } else {
        details += AsClause(OneLine(start.notLoaded));
    }
    Append(record::kEventPanelStarted, std::move(details), {});
}

void StationRecorder::ModuleLibraryFailed(const std::string& message) {
    Append(record::kEventModuleLibraryFailed, OneLine(message), {});
}

void StationRecorder::PanelClosed() {
    std::string details = "the transmitter was last told: " + DescribeTold(state_);
    if (state_.linkLost) details += "; the module was not answering";
    Append(record::kEventPanelClosed, std::move(details), {});
}

void StationRecorder::RemoteCommandsStopped() {
    Append(record::kEventRemoteCommandsStopped, std::string(kRemoteStoppedDetails), {});
}

void StationRecorder::RemoteCommandsResumed() {
    Append(record::kEventRemoteCommandsResumed, std::string(kRemoteResumedDetails), {});
}

void StationRecorder::RemoteRequestTaken(const RemoteRequest& request) {
    Append(record::kEventRemoteCommandTaken, TakenDetails(request), {});
}

std::optional<std::uint64_t> StationRecorder::LastEventSequence() const { return lastEventSequence_; }

void StationRecorder::EventBegins(WindowEvent, const ControllerState& before, const RemoteRequest* remote) {
    before_ = before;
    seen_ = {};
    origin_ = remote == nullptr ? std::string() : ", " + RemoteOrigin(remote->operatorName, remote->commandId);
}

void StationRecorder::EventEnds(WindowEvent event, const ControllerState& after) {
    lastEventSequence_.reset();
    for (const PlannedEntry& entry : EntriesOf(event, before_, after, seen_)) {
        // One refused click of each control is enough to tell of a loss.
        if (entry.event == record::kEventClickRefused && !refusedDuringLoss_.insert(event).second) continue;
        Learn(entry);
        if (entry.event == record::kEventLinkLost) {
            lastEventSequence_ =
                Append(entry.event, entry.details + PossiblyNotTaken(sentSinceAnswer_) + origin_, entry.sent);
            sentSinceAnswer_.clear();
            continue;
        }
        if (!entry.sent.empty()) sentSinceAnswer_.push_back(Named(entry));
        lastEventSequence_ = Append(entry.event, entry.details + origin_, entry.sent);
    }
    origin_.clear();
    if (event == WindowEvent::kTick) state_.linkLost = IsSet(after.linkError);
    if (!IsSet(after.linkError)) refusedDuringLoss_.clear();
    seen_ = {};
    if (hook_) hook_(state_, statusText_);
}

// Only bytes the module took tell the transmitter anything.
void StationRecorder::Learn(const PlannedEntry& entry) {
    if (entry.sent.empty() || !AllTaken(entry.sent)) return;
    for (const SentByte& byte : entry.sent) {
        const SerialByteMeaning meaning = DecodeSerialByte(byte.data);
        if (meaning.isChannel) {
            state_.channel = meaning.channel;
        } else {
            state_.fineTuning = meaning.fineTuning;
        }
    }
    switch (entry.told) {
        case Told::kOnAir:
        case Told::kOnAirWithTestBar:
            state_.onAir = true;
            state_.testBar = entry.told == Told::kOnAirWithTestBar;
            break;
        case Told::kOffAir: state_.onAir = false; break;
        case Told::kTestBarOn: state_.testBar = true; break;
        case Told::kTestBarOff: state_.testBar = false; break;
        case Told::kNothing: break;
    }
}

void StationRecorder::ByteSent(std::uint8_t data, const ModuleReply& reply) { seen_.sent.push_back({data, reply}); }

void StationRecorder::EepromWritten(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) {
    seen_.written.push_back({address, data, reply});
}

// Whether the link answers is the controller's own flag after the tick,
// which the wording reads. An answered poll means what was queued before it reached the module.
// A read's byte counts only when the read was done; tens begin a record.
void StationRecorder::EepromRead(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) {
    if (!reply.Done()) return;
    if (address == kTensAddress) seen_.recordRead = std::string(1, static_cast<char>(data));
    if (address == kUnitsAddress && seen_.recordRead.size() == 1) seen_.recordRead += static_cast<char>(data);
}

void StationRecorder::Polled(const ModuleReply& reply) {
    if (!reply.NotAnswering()) sentSinceAnswer_.clear();
}

void StationRecorder::StatusShown(std::string_view text) {
    statusText_ = text;
    seen_.statuses.emplace_back(text);
}

void StationRecorder::ChannelShown(const std::string& channelText) { seen_.channelsShown.push_back(channelText); }

void StationRecorder::TunerRead(int position) { seen_.tunerRead = position; }

// The log never stops control: a sink that throws loses its entry, and the
// panel goes on.
std::optional<std::uint64_t> StationRecorder::Append(std::string_view event, std::string details,
                                                     const std::vector<SentByte>& sent) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sent.size());
    for (const SentByte& byte : sent) bytes.push_back(byte.data);
    std::optional<std::uint64_t> sequence;
    try {
        sequence = sink_.Append(event, std::move(details), std::move(bytes));
    } catch (const std::exception&) {
    }
    if (const std::function<void()> started = std::exchange(started_, nullptr)) started();
    return sequence;
}

}  // namespace kestrane::station_log::recorder
