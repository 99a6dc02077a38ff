/*
 * Stands in for the module and the window behind the controller's two ports. Every port call first
 * adds a line to a trace that both fakes hold by reference, then acts on plain public members that
 * tests preset and inspect. The trace therefore has to outlive both fakes, and it shows attempts,
 * while the members show what took effect.
 */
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

// While unplugged, each call is still traced but changes nothing and returns the not-answering
// reply.
class RecordingModule final : public ModulePort {
public:
    // The library's codes for an absent module and a refused read.
    static constexpr ModuleReply kUnplugged{ModuleReply::Outcome::kNotAnswering, 1};
    static constexpr ModuleReply kReadRefused{ModuleReply::Outcome::kRefused, 2};

    // Cells that a test doesn't preset read as 255.
    explicit RecordingModule(Trace& trace) : trace_(trace) { eeprom.fill(255); }

    // Addresses are single bytes, so calls reach only cells 0 to 255 and can't run past the end.
    std::array<std::uint8_t, 512> eeprom{};
    // Only bytes that arrived while plugged in; the trace also holds the lost ones.
    std::vector<std::uint8_t> sent;
    bool plugged = true;
    std::int32_t answeringPollResult = 0;  // the code a poll returns while plugged; 0: done
    std::set<std::uint8_t> failingReads;   // reads of these leave the caller's byte alone

    ModuleReply DoRS232Send(std::uint8_t data) override {
        trace_.push_back("send " + std::to_string(data));
        if (!plugged) return kUnplugged;
        sent.push_back(data);
        return {};
    }
    ModuleReply DoEEPROMWrite(std::uint8_t address, std::uint8_t data) override {
        trace_.push_back("write " + std::to_string(address) + " " + std::to_string(data));
        if (!plugged) return kUnplugged;
        eeprom[address] = data;
        return {};
    }
    // Being unplugged takes precedence over a refused address. Either failure leaves the caller's
    // byte as it was, so the caller must check the reply before using it.
    ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override {
        trace_.push_back("read " + std::to_string(address));
        if (!plugged) return kUnplugged;
        if (failingReads.contains(address)) return kReadRefused;
        data = eeprom[address];
        return {};
    }
    // The data byte is set before the result is chosen, so a poll with a nonzero code delivers it
    // as well.
    ModuleReply DoGetInDataPort(std::uint8_t& data) override {
        trace_.push_back("poll");
        if (!plugged) return kUnplugged;
        data = 0x5A;
        if (answeringPollResult == 0) return {};
        return {ModuleReply::Outcome::kRefused, answeringPollResult};
    }

private:
    Trace& trace_;
};

class RecordingPanel final : public PanelPort {
public:
    explicit RecordingPanel(Trace& trace) : trace_(trace) {}

    // Matches the status expected after a load that sets none.
    std::string statusText = "WAIT";
    std::string shownChannel;
    // Tests write this directly to imitate a user moving the slider, which leaves no trace line.
    int tunerPosition = 0;

    void SetStatusText(std::string_view text) override {
        statusText = text;
        trace_.push_back("status " + statusText);
    }
    void ShowChannel(const std::string& channelText) override {
        shownChannel = channelText;
        trace_.push_back("show " + channelText);
    }
    // Reading the slider is traced too, so tests can tell when the controller looked at it.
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
