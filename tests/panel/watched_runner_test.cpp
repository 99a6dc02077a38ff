// The event runner with a watch: the module and the window see exactly what
// they see without one, and the watch is told every call that crossed the
// ports, inside the brackets of the event that made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller_watch.h"
#include "panel/behaviour/panel_events.h"
#include "panel/form/form_description.h"
#include "tests/control/recording_fakes.h"

namespace kestrane::panel::testing {
namespace {

using kestrane::testing::RecordingModule;
using kestrane::testing::RecordingPanel;
using kestrane::testing::Trace;

// Tells every call in words, with the flags that bracket it.
class TellingWatch final : public ControllerWatch {
public:
    // One list for brackets and calls alike, so that a test can compare their order as well as
    // their content.
    std::vector<std::string> told;
    // Stays at 1 during an event when the brackets are right: 0 means a call came with no event
    // open, 2 means one event was announced inside another.
    int open = 0;  // events begun and not ended

    // The flags written here are those from before the event. A click gives "begin POWER power 0
    // link error 0"; a remote request adds its origin at the end, as in " from alice c-17".
    void EventBegins(WindowEvent event, const ControllerState& before, const RemoteRequest* remote) override {
        ++open;
        told.push_back("begin " + std::string(WindowEventName(event)) + Flags(before) + Origin(remote));
    }
    void EventEnds(WindowEvent event, const ControllerState& after) override {
        --open;
        told.push_back("end " + std::string(WindowEventName(event)) + Flags(after));
    }
    void ByteSent(std::uint8_t data, const ModuleReply& reply) override {
        Tell("send " + std::to_string(data) + Result(reply));
    }
    void EepromWritten(std::uint8_t address, std::uint8_t data, const ModuleReply& reply) override {
        Tell("write " + std::to_string(address) + " " + std::to_string(data) + Result(reply));
    }
    void Polled(const ModuleReply& reply) override { Tell("poll" + Result(reply)); }
    void StatusShown(std::string_view text) override { Tell("status " + std::string(text)); }
    void ChannelShown(const std::string& channelText) override { Tell("show " + channelText); }
    void TunerRead(int position) override { Tell("tuner? " + std::to_string(position)); }

private:
    // A null request stands for an event that nobody asked for remotely and adds nothing to the
    // line.
    static std::string Origin(const RemoteRequest* remote) {
        return remote == nullptr ? "" : " from " + remote->operatorName + " " + remote->commandId;
    }
    static std::string Flags(const ControllerState& state) {
        return " power " + std::to_string(state.powerOn) + " link error " + std::to_string(state.linkError);
    }
    // A reply that is done adds nothing, so lines of successful calls equal the words of the
    // trace. A refused one ends in " refused " and its code, which the comparison with the trace
    // cuts off again.
    static std::string Result(const ModuleReply& reply) {
        return reply.Done() ? "" : " refused " + std::to_string(reply.code);
    }
    // Two leading spaces mark a call made while exactly one event is open; any other count gives
    // "OUTSIDE ". The tests tell calls from brackets by these prefixes, so a change here must be
    // carried into them.
    void Tell(std::string call) { told.push_back((open == 1 ? "  " : "OUTSIDE ") + std::move(call)); }
};

// The module and the window on one trace, driven by a runner.
struct Rig {
    // A null watch gives the plain run that the watched one is measured against. The two EEPROM
    // cells are filled before any step runs, since the load is what brings up channel 45 from the
    // characters '4' and '5'.
    explicit Rig(ControllerWatch* watch)
        : events(
              module, window, [this](const std::string& message) { failures.push_back(message); }, watch) {
        module.eeprom[0] = '4';
        module.eeprom[1] = '5';
    }

    // Plays the steps in order. "unplug" and "plug" only switch the fake module and raise no
    // event, which matters where events are counted; an unknown word fails the test but the
    // remaining steps still run.
    void Run(const std::vector<std::string>& steps) {
        for (const std::string& step : steps) {
            if (step == "load")
                events.Run(behaviour::kLoadOperation);
            else if (step == "tick")
                events.Run(behaviour::kTimer1Operation);
            else if (step == "up")
                events.RunFor(form::kUp);
            else if (step == "power")
                events.RunFor(form::kPowerSw);
            else if (step == "testbar")
                events.RunFor(form::kTestSw);
            else if (step == "slider") {
                // Set before the event is raised, because the handler asks the window for the
                // position. This is where the 6 in "tuner? 6" comes from.
                window.tunerPosition = 6;
                events.RunFor(form::kTuner);
            } else if (step == "unplug")
                module.plugged = false;
            else if (step == "plug")
                module.plugged = true;
            else
                ADD_FAILURE() << "unknown step " << step;
        }
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The module and window hold on to the trace, and the runner is given both of them
    // and a callback that writes to failures, so it has to come last.
    Trace trace;
    RecordingModule module{trace};
    RecordingPanel window{trace};
    std::vector<std::string> failures;
    behaviour::EventRunner events;
};

// The first script works on air, the second never switches the power on, the third loses the
// module while on air and gets it back, and the fourth loads with the module already unplugged.
const std::vector<std::vector<std::string>> kScripts = {
    {"load", "tick", "power", "up", "testbar", "slider", "power"},
    {"load", "tick", "up", "testbar", "slider", "tick"},
    {"load", "tick", "power", "unplug", "tick", "tick", "power", "plug", "tick"},
    {"unplug", "load", "tick", "plug", "tick", "power"},
};

class WatchedRunnerTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Plays the same script on two separate rigs, one without a watch, and compares what reached the
// module and the window. Nothing is shared between the rigs, so a difference can only come from
// the watch.
TEST_P(WatchedRunnerTest, ModuleAndWindowSeeTheSameCalls) {
    Rig plain(nullptr);
    plain.Run(GetParam());
    TellingWatch watch;
    Rig watched(&watch);
    watched.Run(GetParam());
    EXPECT_EQ(watched.trace, plain.trace);
    EXPECT_EQ(watched.module.sent, plain.module.sent);
    EXPECT_EQ(watched.window.statusText, plain.window.statusText);
    EXPECT_TRUE(watched.failures.empty());
}

// What the watch hears of the module and the window is the trace itself,
// less the reads and the window's set-up at load, each inside its event.
TEST_P(WatchedRunnerTest, WatchHearsEveryCallInsideItsEvent) {
    TellingWatch watch;
    Rig rig(&watch);
    rig.Run(GetParam());
    std::vector<std::string> heard;
    int begun = 0;
    for (const std::string& line : watch.told) {
        // rfind with position 0 looks at the start of the line only, so it serves as a test for
        // the prefix.
        EXPECT_EQ(line.rfind("OUTSIDE", 0), std::string::npos) << line;
        if (line.rfind("begin ", 0) == 0) ++begun;
        // Takes off the two spaces and a refusal, if there is one: "  send 147 refused 5" has "
        // refused" at 10, so 8 characters are kept, "send 147". Without a refusal find gives npos,
        // and the huge count that remains simply runs to the end of the line.
        if (line.rfind("  ", 0) == 0) heard.push_back(line.substr(2, line.find(" refused") - 2));
    }
    std::vector<std::string> expected;
    for (const std::string& call : rig.trace) {
        // Picks the kinds of call the watch has a method for. A new method on the watch needs its
        // word added here, or the two lists stop matching.
        const bool told = call.rfind("send", 0) == 0 || call.rfind("write", 0) == 0 || call == "poll" ||
                          call.rfind("status", 0) == 0 || call.rfind("show", 0) == 0 || call == "tuner?";
        // The trace notes the question without its answer, while the watch tells both. The slider
        // step is what raises the question in these scripts, and it has set 6.
        if (told) expected.push_back(call == "tuner?" ? "tuner? 6" : call);
    }
    EXPECT_EQ(heard, expected);
    int events = 0;
    // Each step adds 1 unless it only switches the plug: the third script has nine steps, two of
    // them plug changes, so seven events must have begun.
    for (const std::string& step : GetParam()) events += step != "unplug" && step != "plug";
    EXPECT_EQ(begun, events);
    EXPECT_EQ(watch.open, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WatchedRunnerTest, ::testing::ValuesIn(kScripts));

TEST(WatchedRunnerTest, BracketsCarryTheStateBeforeAndAfter) {
    TellingWatch watch;
    Rig rig(&watch);
    rig.Run({"load", "tick", "power"});
    // Keeps the last seven lines, which are the whole power step: its opening line, five calls and
    // its closing line. The flags turn from power 0 to power 1 between the brackets.
    watch.told.erase(watch.told.begin(), watch.told.end() - 7);
    EXPECT_EQ(watch.told, (std::vector<std::string>{"begin POWER power 0 link error 0", "  send 147", "  send 131",
                                                    "  status ON AIR", "  show 45", "  send 82",
                                                    "end POWER power 1 link error 0"}));
}

// A window that raises the slider's event when the controller sets it at
// load, as Qt does: that event is part of the load, not one of its own.
class ReenteringPanel final : public PanelPort {
public:
    explicit ReenteringPanel(Trace& trace) : inner_(trace) {}
    // Filled in after construction, since the runner itself needs the window first. It must be set
    // before the load, because SetTunerPosition uses it without a check.
    behaviour::EventRunner* events = nullptr;

    void SetStatusText(std::string_view text) override { inner_.SetStatusText(text); }
    void ShowChannel(const std::string& channelText) override { inner_.ShowChannel(channelText); }
    int TunerPosition() override { return inner_.TunerPosition(); }
    void BuildChannelDisplay() override { inner_.BuildChannelDisplay(); }
    void FitWindowToDisplay() override { inner_.FitWindowToDisplay(); }
    void SetTunerRange(int lowest, int highest) override { inner_.SetTunerRange(lowest, highest); }
    void SetTunerPosition(int position) override {
        // The position is stored before the event is raised, so a handler that reads the slider
        // finds the new value.
        inner_.SetTunerPosition(position);
        events->RunFor(form::kTuner);
    }
    void SetTunerStepSizes(int smallStep, int largeStep) override { inner_.SetTunerStepSizes(smallStep, largeStep); }

private:
    RecordingPanel inner_;
};

// The load sets the slider, and the window answers by calling the runner again while the load is
// still running. The watch must hear one begin only, with the load's own lines first and last.
TEST(WatchedRunnerTest, AnEventRaisedInsideAnotherIsPartOfIt) {
    Trace trace;
    RecordingModule module(trace);
    ReenteringPanel window(trace);
    TellingWatch watch;
    behaviour::EventRunner events(module, window, nullptr, &watch);
    window.events = &events;
    events.Run(behaviour::kLoadOperation);
    // front and back on an empty list are undefined, so the test stops here if nothing was told.
    ASSERT_GE(watch.told.size(), 2u);
    EXPECT_EQ(watch.told.front(), "begin window load power 0 link error 0");
    EXPECT_EQ(watch.told.back(), "end window load power 0 link error 0");
    EXPECT_EQ(std::count_if(watch.told.begin(), watch.told.end(),
                            [](const std::string& line) { return line.rfind("begin", 0) == 0; }),
              1);
    // The slider is read during the load, and the two leading spaces prove that just one event was
    // open at that moment.
    EXPECT_NE(std::find(watch.told.begin(), watch.told.end(), "  tuner? 3"), watch.told.end());
}

// A module whose third send raises the binding's kind of error.
class FailingModule final : public ModulePort {
public:
    int sends = 0;
    ModuleReply DoRS232Send(std::uint8_t) override {
        // The count goes up before the throw, so sends includes the failing call. Only the third
        // one throws; a fourth would succeed, so a test that finds sends still at 3 knows that
        // nobody tried again.
        if (++sends == 3) throw std::runtime_error("The module library has no entry DoRS232Send.");
        return {};
    }
    ModuleReply DoEEPROMWrite(std::uint8_t, std::uint8_t) override { return {}; }
    ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override {
        // The same two characters as in Rig, so this module also comes up on channel 45.
        data = address == 0 ? '4' : '5';
        return {};
    }
    ModuleReply DoGetInDataPort(std::uint8_t& data) override {
        data = 0;
        return {};
    }
};

// What was sent before the failure reaches the watch ahead of the failure.
TEST(WatchedRunnerTest, EndsTheFailedEventBeforeTheFailureIsTold) {
    Trace trace;
    FailingModule module;
    RecordingPanel window(trace);
    TellingWatch watch;
    behaviour::EventRunner events(
        module, window, [&](const std::string& message) { watch.told.push_back("failure " + message); }, &watch);
    events.Run(behaviour::kLoadOperation);
    events.Run(behaviour::kTimer1Operation);
    // A click after the failure must do nothing: the failure stays the last line told and the
    // count of sends stays at 3.
    events.RunFor(form::kPowerSw);
    ASSERT_GE(watch.told.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(watch.told.end() - 5, watch.told.end()),
        (std::vector<std::string>{"  send 171", "  status OFF", "  show 45", "end timer tick power 0 link error 0",
                                  "failure The module library has no entry DoRS232Send."}));
    EXPECT_EQ(module.sends, 3);
    EXPECT_TRUE(events.HasFailed());
}

// ---- Remote requests ----

RemoteRequest Request(RemoteSetting setting, int value) { return {"alice", "c-17", setting, value}; }

// The steps in before bring a fresh rig to the state in which the request has something to change;
// a request for what is already so would run no event.
struct RemoteCase {
    std::string name;
    std::vector<std::string> before;
    RemoteRequest request;
    std::string begins;  // the event's opening line, naming who asked
};

// Lets GoogleTest print a case by its name when a test fails.
std::ostream& operator<<(std::ostream& out, const RemoteCase& c) { return out << c.name; }

// The first two cases ask for opposite power states, so each starts from the other one. The
// channel has an event name of its own, while the others carry the name of the control they stand
// for.
const RemoteCase kRemoteCases[] = {
    {"OnAir", {"load", "tick"}, Request(RemoteSetting::kOnAir, 1), "begin POWER power 0 link error 0 from alice c-17"},
    {"OffAir",
     {"load", "tick", "power"},
     Request(RemoteSetting::kOnAir, 0),
     "begin POWER power 1 link error 0 from alice c-17"},
    {"TestBar",
     {"load", "tick", "power"},
     Request(RemoteSetting::kTestBar, 1),
     "begin TEST BAR power 1 link error 0 from alice c-17"},
    {"Channel",
     {"load", "tick", "power"},
     Request(RemoteSetting::kChannel, 52),
     "begin remote channel power 1 link error 0 from alice c-17"},
    {"FineTuning",
     {"load", "tick", "power"},
     Request(RemoteSetting::kFineTuning, 6),
     "begin fine-tuning slider power 1 link error 0 from alice c-17"},
};

class RemoteRunnerTest : public ::testing::TestWithParam<RemoteCase> {};

// One event, of the click's kind, its origin told before anything crossed
// the ports; the module and the window get what they get without a watch.
TEST_P(RemoteRunnerTest, RunsAsTheClicksEventToldWhoAsked) {
    const RemoteCase& c = GetParam();
    TellingWatch watch;
    Rig watched(&watch);
    Rig plain(nullptr);
    watched.Run(c.before);
    plain.Run(c.before);
    // Drops the lines of the preparing steps, so the first line left is the one that opens the
    // request's event.
    watch.told.clear();
    const RemoteAnswer answer = watched.events.RunRemote(c.request);
    // The plain rig has to run the request too, both to compare the answers and to bring its trace
    // and state level for the checks below.
    EXPECT_EQ(plain.events.RunRemote(c.request), answer);
    EXPECT_EQ(answer.result, RemoteResult::kDone);
    ASSERT_GE(watch.told.size(), 3u);  // at least one call between the brackets
    EXPECT_EQ(watch.told.front(), c.begins);
    EXPECT_EQ(watch.told.back().rfind("end ", 0), 0u) << watch.told.back();
    EXPECT_EQ(std::count_if(watch.told.begin(), watch.told.end(),
                            [](const std::string& line) { return line.rfind("begin", 0) == 0; }),
              1);
    EXPECT_EQ(watch.open, 0);
    EXPECT_EQ(watched.trace, plain.trace);
    EXPECT_EQ(watched.module.sent, plain.module.sent);
    EXPECT_EQ(watched.events.State().testBar, plain.events.State().testBar);
}

// What the window marks by itself on a click it must mark from the state
// after a request: TEST BAR's mark follows the flag, also while off.
TEST(RemoteRunner, TheStateShowsWhatTheWindowMustMark) {
    Rig rig(nullptr);
    rig.Run({"load", "tick"});
    ASSERT_EQ(rig.events.RunRemote(Request(RemoteSetting::kTestBar, 1)).result, RemoteResult::kDone);
    EXPECT_TRUE(IsSet(rig.events.State().testBar));
    ASSERT_EQ(rig.events.RunRemote(Request(RemoteSetting::kTestBar, 0)).result, RemoteResult::kDone);
    EXPECT_FALSE(IsSet(rig.events.State().testBar));
}

// GoogleTest takes the last part of each test's name from here, so the names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, RemoteRunnerTest, ::testing::ValuesIn(kRemoteCases),
                         [](const auto& info) { return info.param.name; });

// Refused or already so: no event, nothing told, nothing sent.
TEST(RemoteRunner, WhatDoesNotRunIsNoEvent) {
    TellingWatch watch;
    Rig rig(&watch);
    rig.Run({"load", "tick"});
    watch.told.clear();
    const std::size_t sent = rig.module.sent.size();
    // After load and tick the power is off, so asking for off air is already so, while a channel
    // change is refused with its reason. Neither may open an event.
    EXPECT_EQ(rig.events.RunRemote(Request(RemoteSetting::kOnAir, 0)),
              (RemoteAnswer{RemoteResult::kAlready, "", std::nullopt}));
    EXPECT_EQ(rig.events.RunRemote(Request(RemoteSetting::kChannel, 46)),
              (RemoteAnswer{RemoteResult::kRefused, std::string(kChannelWhileOffAir), std::nullopt}));
    EXPECT_TRUE(watch.told.empty()) << watch.told.front();
    EXPECT_EQ(rig.module.sent.size(), sent);
}

// The tick fails on the third send. A later request must be turned away before it reaches the
// module, and the failure must not be reported a second time, hence one entry in failures.
TEST(RemoteRunner, AFailedRunnerRefusesAndSendsNothing) {
    Trace trace;
    FailingModule module;
    RecordingPanel window(trace);
    TellingWatch watch;
    std::vector<std::string> failures;
    behaviour::EventRunner events(
        module, window, [&](const std::string& message) { failures.push_back(message); }, &watch);
    events.Run(behaviour::kLoadOperation);
    events.Run(behaviour::kTimer1Operation);
    ASSERT_TRUE(events.HasFailed());
    watch.told.clear();
    EXPECT_EQ(events.RunRemote(Request(RemoteSetting::kOnAir, 1)),
              (RemoteAnswer{RemoteResult::kRefused, std::string(kModuleLibraryFailed), std::nullopt}));
    EXPECT_EQ(module.sends, 3);
    EXPECT_TRUE(watch.told.empty());
    EXPECT_EQ(failures.size(), 1u);
}

// The module library failing under the request: the event still ends, so
// the log has what went out, and the request is not answered done.
TEST(RemoteRunner, AFailureUnderTheRequestIsNotDone) {
    Trace trace;
    FailingModule module;
    RecordingPanel window(trace);
    TellingWatch watch;
    behaviour::EventRunner events(module, window, nullptr, &watch);
    events.Run(behaviour::kLoadOperation);  // the first send
    EXPECT_EQ(events.RunRemote(Request(RemoteSetting::kOnAir, 1)),
              (RemoteAnswer{RemoteResult::kRefused, std::string(kModuleLibraryFailed), std::nullopt}));
    // The flag is already 1 when the send fails and is not set back, so the closing line shows
    // power 1 although the answer is a refusal.
    EXPECT_EQ(watch.told.back(), "end POWER power 1 link error 0");
    EXPECT_TRUE(events.HasFailed());
}

// A window that raises the slider's event when the controller sets it (as
// Qt does): the remote setting is applied once, as one event.
TEST(RemoteRunner, TheWindowsEchoOfTheSliderIsNotASecondMove) {
    Trace trace;
    RecordingModule module(trace);
    ReenteringPanel window(trace);
    TellingWatch watch;
    behaviour::EventRunner events(module, window, nullptr, &watch);
    window.events = &events;
    // Has to be done before the load, as in Rig, which this test cannot use because its window
    // type is fixed.
    module.eeprom[0] = '4';
    module.eeprom[1] = '5';
    events.Run(behaviour::kLoadOperation);
    events.Run(behaviour::kTimer1Operation);
    events.RunFor(form::kPowerSw);
    watch.told.clear();
    // Remembers how much was sent so far, so that the comparison below sees only the bytes of the
    // request.
    const std::size_t sent = module.sent.size();
    EXPECT_EQ(events.RunRemote(Request(RemoteSetting::kFineTuning, 6)).result, RemoteResult::kDone);
    EXPECT_EQ(std::vector<std::uint8_t>(module.sent.begin() + static_cast<std::ptrdiff_t>(sent), module.sent.end()),
              (std::vector<std::uint8_t>{134}));
    // Handling the window's own event as a second move would show here as another pair of
    // brackets, another read or another send.
    EXPECT_EQ(watch.told,
              (std::vector<std::string>{"begin fine-tuning slider power 1 link error 0 from alice c-17", "  tuner? 6",
                                        "  send 134", "end fine-tuning slider power 1 link error 0"}));
}

}  // namespace
}  // namespace kestrane::panel::testing
