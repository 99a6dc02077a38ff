// The controller wired to the recording module and window of
// recording_fakes.h, driven by events named in words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "control/controller.h"
#include "tests/control/recording_fakes.h"

namespace kestrane::testing {

// A small fixture: the controller wired to the recording module and window,
// with the module's channel record preset.
class ControllerRig {
public:
    ControllerRig(std::uint8_t tens, std::uint8_t units) {
        module.eeprom[0] = tens;
        module.eeprom[1] = units;
    }

    // Runs one event by name: load, tick, up, down, power, testbar, tune N,
    // channel N (tuned to it, as remote operation asks), finetuning N (the
    // slider set to N and applied, as remote operation asks), unplug, plug, answer N (plugged, polls return N), failread N (reads of
    // address N are refused), mendreads (every read delivers again), mark
    // (forget the trace).
    void Run(const std::string& event) {
        std::istringstream words(event);
        std::string verb;
        int number = 0;
        words >> verb >> number;
        if (verb == "load")
            controller.StartUp();
        else if (verb == "tick")
            controller.TimerTick();
        else if (verb == "up")
            controller.StepChannelUp();
        else if (verb == "down")
            controller.StepChannelDown();
        else if (verb == "power")
            controller.TogglePower();
        else if (verb == "testbar")
            controller.ToggleTestBar();
        else if (verb == "tune") {
            panel.tunerPosition = number;
            controller.ApplyTuning();
        } else if (verb == "channel")
            controller.TuneChannel(static_cast<std::uint8_t>(number));
        else if (verb == "finetuning")
            controller.SetFineTuning(number);
        else if (verb == "unplug")
            module.plugged = false;
        else if (verb == "plug")
            module.plugged = true;
        else if (verb == "answer") {
            module.plugged = true;
            module.answeringPollResult = number;
        } else if (verb == "failread")
            module.failingReads.insert(static_cast<std::uint8_t>(number));
        else if (verb == "mendreads")
            module.failingReads.clear();
        else if (verb == "mark")
            trace.clear();
        else
            FAIL() << "unknown event " << event;
    }

    Trace trace;
    RecordingModule module{trace};
    RecordingPanel panel{trace};
    Controller controller{module, panel};
};

// Start-up and one tick with channel 45 stored, then the trace is forgotten.
inline std::vector<std::string> Started(std::vector<std::string> more) {
    std::vector<std::string> events = {"load", "tick", "mark"};
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

}  // namespace kestrane::testing
