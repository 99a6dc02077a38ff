// The recorder on the panel's real road: the controller, built by the
// window's event runner on watched ports, drives the recording module and
// window of tests/control; the recorder writes to a recording sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "panel/behaviour/panel_events.h"
#include "panel/form/form_description.h"
#include "station_log/recorder/station_recorder.h"
#include "station_log/writer/entry_sink.h"
#include "tests/control/recording_fakes.h"

namespace kestrane::station_log::recorder::testing {

struct SunkEntry {
    std::string event;
    std::string details;
    std::vector<std::uint8_t> bytes;
};

inline std::ostream& operator<<(std::ostream& out, const SunkEntry& entry) {
    out << "{" << entry.event << " | " << entry.details << " |";
    for (const std::uint8_t byte : entry.bytes) out << " " << int{byte};
    return out << "}";
}

// Numbers its entries from 1, as a fresh log does; one that does not write
// keeps them and gives none a sequence.
class RecordingSink final : public writer::EntrySink {
public:
    std::vector<SunkEntry> entries;
    bool writes = true;

    std::optional<std::uint64_t> Append(std::string_view event, std::string details,
                                        std::vector<std::uint8_t> bytes) override {
        entries.push_back({std::string(event), std::move(details), std::move(bytes)});
        if (!writes) return std::nullopt;
        return entries.size();
    }
};

class RecorderRig {
public:
    // tens, units: the channel record in the module's EEPROM.
    RecorderRig(std::uint8_t tens, std::uint8_t units) {
        module.eeprom[0] = tens;
        module.eeprom[1] = units;
    }

    // Runs one window event by name: load, tick, up, down, power, testbar,
    // slider N; other (an operation no window event runs: LoadChannel); or
    // a remote request: remote on|channel|testbar|finetuning N, from alice
    // as command c-17; or changes the module: unplug (stops answering), plug, failread N (reads
    // of address N are refused), mendreads (every read delivers again).
    void Run(const std::string& step) {
        std::istringstream words(step);
        std::string verb;
        int number = 0;
        words >> verb >> number;
        if (verb == "load")
            events.Run(panel::behaviour::kLoadOperation);
        else if (verb == "tick")
            events.Run(panel::behaviour::kTimer1Operation);
        else if (verb == "up")
            events.RunFor(panel::form::kUp);
        else if (verb == "down")
            events.RunFor(panel::form::kDown);
        else if (verb == "power")
            events.RunFor(panel::form::kPowerSw);
        else if (verb == "testbar")
            events.RunFor(panel::form::kTestSw);
        else if (verb == "slider") {
            window.tunerPosition = number;
            events.RunFor(panel::form::kTuner);
        } else if (verb == "remote") {
            RunRemote(step);
        } else if (verb == "other")
            events.Run(&Controller::LoadChannel);
        else if (verb == "unplug")
            module.plugged = false;
        else if (verb == "plug")
            module.plugged = true;
        else if (verb == "failread")
            module.failingReads.insert(static_cast<std::uint8_t>(number));
        else if (verb == "mendreads")
            module.failingReads.clear();
        else
            FAIL() << "unknown step " << step;
    }

    void RunRemote(const std::string& step) {
        std::istringstream words(step);
        std::string verb;
        std::string setting;
        int value = 0;
        words >> verb >> setting >> value;
        RemoteRequest request{"alice", "c-17", RemoteSetting::kOnAir, value};
        if (setting == "channel") request.setting = RemoteSetting::kChannel;
        if (setting == "testbar") request.setting = RemoteSetting::kTestBar;
        if (setting == "finetuning") request.setting = RemoteSetting::kFineTuning;
        if (setting != "on" && request.setting == RemoteSetting::kOnAir) FAIL() << "unknown setting " << step;
        answers.push_back(events.RunRemote(request));
    }

    void Run(const std::vector<std::string>& steps) {
        for (const std::string& step : steps) Run(step);
    }

    kestrane::testing::Trace trace;
    kestrane::testing::RecordingModule module{trace};
    kestrane::testing::RecordingPanel window{trace};
    RecordingSink sink;
    StationRecorder recorder{sink};
    std::vector<std::string> failures;
    std::vector<RemoteAnswer> answers;
    panel::behaviour::EventRunner events{
        module, window, [this](const std::string& message) { failures.push_back(message); }, &recorder};
};

}  // namespace kestrane::station_log::recorder::testing
