#pragma once

#include <array>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include "control/module_port.h"
#include "control/panel_port.h"

namespace kestrane::testing {

// One ordered trace shared by the fake module and the fake window, so a test
// sees every library call and panel operation in the order they happened.
using Trace = std::vector<std::string>;

class RecordingModule final : public ModulePort {
public:
    explicit RecordingModule(Trace& trace) : trace_(trace) { eeprom.fill(255); }

    std::array<std::uint8_t, 512> eeprom{};
    std::vector<std::uint8_t> sent;
    bool plugged = true;
    std::int32_t answeringPollResult = 0;  // what a poll returns while plugged
    std::set<std::uint8_t> failingReads;   // reads of these leave the caller's byte alone

    std::int32_t DoRS232Send(std::uint8_t data) override {
        trace_.push_back("send " + std::to_string(data));
        if (!plugged) return 1;
        sent.push_back(data);
        return 0;
    }
    std::int32_t DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override {
        trace_.push_back("write " + std::to_string(address) + " " + std::to_string(data));
        if (!plugged) return 1;
        eeprom[address] = data;
        return 0;
    }
    std::int32_t DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override {
        trace_.push_back("read " + std::to_string(address));
        if (!plugged) return 1;
        if (failingReads.contains(address)) return 2;
        data = eeprom[address];
        return 0;
    }
    std::int32_t DoGetInDataPort(std::uint8_t& data) override {
        trace_.push_back("poll");
        if (!plugged) return 1;
        data = 0x5A;
        return answeringPollResult;
    }

private:
    Trace& trace_;
};

class RecordingPanel final : public PanelPort {
public:
    explicit RecordingPanel(Trace& trace) : trace_(trace) {}

    std::string statusText = "WAIT";
    std::string shownChannel;
    int tunerPosition = 0;

    void SetStatusText(std::string_view text) override {
        statusText = text;
        trace_.push_back("status " + statusText);
    }
    void ShowChannel(const std::string& channelText) override {
        shownChannel = channelText;
        trace_.push_back("show " + channelText);
    }
    int TunerPosition() override {
        trace_.push_back("tuner?");
        return tunerPosition;
    }
    void BuildChannelDisplay() override { trace_.push_back("build display"); }
    void FitWindowToDisplay() override { trace_.push_back("fit window"); }
    void SetTunerRange(int lowest, int highest) override {
        trace_.push_back("tuner range " + std::to_string(lowest) + " " + std::to_string(highest));
    }
    void SetTunerPosition(int position) override {
        tunerPosition = position;
        trace_.push_back("tuner position " + std::to_string(position));
    }
    void SetTunerStepSizes(int smallStep, int largeStep) override {
        trace_.push_back("tuner steps " + std::to_string(smallStep) + " " + std::to_string(largeStep));
    }

private:
    Trace& trace_;
};

}  // namespace kestrane::testing
