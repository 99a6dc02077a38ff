// What the recorder keeps of the transmitter and tells around the window's
// events: the "panel closed" entry, the state it exposes and its hook, the
// panel's start and its library's failure, and a sink that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/build_identity.h"
#include "station_log/record/entry.h"
#include "tests/station_log/recorder/recorder_rig.h"

namespace kestrane::station_log::recorder::testing {
namespace {

// Checks the recorder from three sides: with a rig that plays scripted steps, with just a recorder
// and a sink, and with an event runner whose sink throws. The rig tests hang a hook on the
// recorder and compare the state it passes on after each event, then close the panel and look at
// the last entry. The tests without a rig call the recorder's start, failure and close methods
// directly and compare whole texts. A state value is optional, so "not told" stays distinct from
// off, and a hook has to be set before the steps or calls it is to see.
struct Told {
    std::vector<std::string> steps;
    std::optional<bool> onAir;
    std::optional<int> channel;
    std::optional<bool> testBar;
    std::optional<int> fineTuning;
    bool linkLost = false;
    // Just a part of the sentence, so a case can pin the values it is about. The comma in "channel
    // 45," fixes where the number ends.
    std::string closedDetails;  // found in the "panel closed" entry
};

// Carries just the parameter; the rig and the hook are built in the test.
class LastToldTest : public ::testing::TestWithParam<Told> {};

TEST_P(LastToldTest, KeepsWhatTheTransmitterWasLastTold) {
    const Told& told = GetParam();
    RecorderRig rig('4', '5');
    // For the case without steps the hook does not run before the comparisons, so this default
    // itself is compared and has to read as nothing told and no link lost.
    StationState state;  // as the recorder tells it after each event; nothing told before the first
    // Has to be set before Run, or the events would pass unseen. Each call overwrites the copy,
    // which leaves the state after the last event.
    rig.recorder.OnEvent([&state](const StationState& after, const std::string&) { state = after; });
    rig.Run(told.steps);
    // Comparing optionals keeps "not told" and false apart: an empty optional does not equal one
    // that holds false.
    EXPECT_EQ(state.onAir, told.onAir);
    EXPECT_EQ(state.channel, told.channel);
    EXPECT_EQ(state.testBar, told.testBar);
    EXPECT_EQ(state.fineTuning, told.fineTuning);
    EXPECT_EQ(state.linkLost, told.linkLost);

    // Called after the state has been compared, since closing adds an entry of its own and is not
    // one of the steps.
    rig.recorder.PanelClosed();
    // back() on an empty list is undefined, so the test has to stop here if nothing was written.
    ASSERT_FALSE(rig.sink.entries.empty());
    const SunkEntry& closed = rig.sink.entries.back();
    EXPECT_EQ(closed.event, record::kEventPanelClosed);
    EXPECT_NE(closed.details.find(told.closedDetails), std::string::npos) << closed.details;
    // Closing is told in words alone; the entry must not claim bytes as sent.
    EXPECT_TRUE(closed.bytes.empty());
}

// The values follow the order of the fields: power, channel, test bar, fine tuning, link lost.
// After "load" only the channel's byte has gone out, so 45 is known and the power is not. In the
// third case "power" tells on air, "slider 5" the fine tuning, "testbar" the test bar and "up"
// moves 45 to 46. In the last case the link's return switches off, which is why the state ends off
// air although no one clicked POWER again.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LastToldTest,
    ::testing::Values(Told{{},
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           false,
                           "last told: power not told, channel not told, test bar not told, fine tuning not told"},
                      Told{
                          {"load"}, std::nullopt, 45, std::nullopt, std::nullopt, false, "power not told, channel 45,"},
                      Told{{"load", "tick", "power", "slider 5", "testbar", "up"},
                           true,
                           46,
                           true,
                           5,
                           false,
                           "last told: on air, channel 46, test bar on, fine tuning 5"},
                      // Switched while off, the test bar tells the transmitter nothing.
                      Told{{"load", "tick", "testbar", "slider 6"},
                           false,
                           45,
                           std::nullopt,
                           3,
                           false,
                           "off air, channel 45, test bar not told, fine tuning 3"},
                      // Bytes the module did not take tell nothing: still on air at 46.
                      Told{{"load", "tick", "power", "up", "unplug", "tick", "power", "down"},
                           true,
                           46,
                           false,
                           3,
                           true,
                           "on air, channel 46, test bar off, fine tuning 3; the module was not answering"},
                      Told{{"load", "tick", "power", "unplug", "tick", "plug", "tick"},
                           false,
                           45,
                           false,
                           3,
                           false,
                           "off air, channel 45, test bar off"}));

// Holds copies, because the hook receives references and the test looks at the calls after the
// run.
struct HookCall {
    StationState state;
    std::string status;
};

// Five steps give four calls: "unplug" only changes the module's condition and is no window event,
// and the tick after it is what finds the loss.
TEST(StationRecorderHookTest, IsToldAfterEachEventWithTheStatusShown) {
    RecorderRig rig('4', '5');
    std::vector<HookCall> calls;
    std::size_t entriesAtCall = 0;
    rig.recorder.OnEvent([&](const StationState& state, const std::string& status) {
        calls.push_back({state, status});
        // Overwritten at each call, so the count of the last call is what remains for the
        // comparison at the end.
        entriesAtCall = rig.sink.entries.size();
    });
    rig.Run({"load", "tick", "power", "unplug", "tick"});

    // Stops the test before the indexing below if the number of calls differs.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].status, "");
    EXPECT_EQ(calls[0].state.channel, 45);
    EXPECT_EQ(calls[1].status, "OFF");
    // An optional equals false only if it holds a value, so this also requires that the power has
    // been told by now.
    EXPECT_EQ(calls[1].state.onAir, false);
    EXPECT_EQ(calls[2].status, "ON AIR");
    EXPECT_EQ(calls[2].state.onAir, true);
    EXPECT_EQ(calls[3].status, "ERROR");
    EXPECT_TRUE(calls[3].state.linkLost);
    // What it keeps is what it tells: the last status shown.
    EXPECT_EQ(calls.back().status, "ERROR");
    // The hook comes once the event's entries are written.
    EXPECT_EQ(entriesAtCall, rig.sink.entries.size());
}

// One panel start and the text that has to follow the version and architecture in its entry.
struct StartCase {
    std::string name;
    PanelStart start;
    std::string details;  // after "Kestrane 3.05 (<architecture>), "
};

// GoogleTest looks for a PrintTo in the type's namespace, so a failing case is shown by its name
// and not as raw bytes.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class PanelStartedTest : public ::testing::TestWithParam<StartCase> {};

// Needs no module or window: a start is described entirely by the PanelStart passed in.
TEST_P(PanelStartedTest, NamesTheVersionTheArchitectureTheWindowAndTheLibrary) {
    RecordingSink sink;
    StationRecorder recorder(sink);
    recorder.PanelStarted(GetParam().start);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].event, record::kEventPanelStarted);
    // The whole text is compared here. The architecture is asked of the build, so the expectation
    // holds on whichever one the test is compiled for.
    EXPECT_EQ(sink.entries[0].details,
              "Kestrane 3.05 (" + std::string(common::BuildArchitecture()) + "), " + GetParam().details);
}

// An empty library path makes the entry say the library could not be loaded. If a message comes
// with it, that message supplies the wording: its leading "The" becomes "the" to fit into the
// sentence, and its blank line becomes a single space.
INSTANTIATE_TEST_SUITE_P(
    Starts, PanelStartedTest,
    ::testing::Values(
        StartCase{"OurEmulator",
                  {"3.05", "Qt 6.4.2", "/opt/kestrane/emulator/libAVR309.so", true, ""},
                  "window Qt 6.4.2, module library /opt/kestrane/emulator/libAVR309.so "
                  "(our emulator, not the transmitter's module)"},
        StartCase{"TheModulesLibrary",
                  {"3.05", "Win32", "C:\\Kestrane\\AVR309.dll", false, ""},
                  "window Win32, module library C:\\Kestrane\\AVR309.dll (not our emulator)"},
        StartCase{"NotLoadedWithoutAReason",
                  {"3.05", "Win32", "", false, ""},
                  "window Win32, the module library could not be loaded"},
        StartCase{"NotLoadedSaysWhyAndNamesTheFile",
                  {"3.05", "Qt 6.4.2", "", false,
                   "The module library /opt/kestrane/libAVR309.so could not be loaded: no such file.\n\nInstall it."},
                  "window Qt 6.4.2, the module library /opt/kestrane/libAVR309.so could not be loaded: no such "
                  "file. Install it."}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// Whoever waits for the start (monitoring's problems) is told once, after
// "panel started" is on the sink and before anything else is.
TEST(StationRecorderTest, TellsTheStartOnceAfterThePanelStartedEntry) {
    RecordingSink sink;
    StationRecorder recorder(sink);
    std::vector<std::size_t> toldAt;
    // Notes how many entries the sink holds at the moment of the call, which records both when and
    // how often it is told.
    recorder.OnStarted([&] { toldAt.push_back(sink.entries.size()); });
    recorder.PanelStarted({"3.05", "Qt 6.4.2", "/opt/kestrane/libAVR309.so", false, ""});
    recorder.PanelClosed();
    // One element of value 1: a call before the entry was written would have noted 0, and a second
    // call at closing would have added another element.
    EXPECT_EQ(toldAt, std::vector<std::size_t>{1});
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].event, record::kEventPanelStarted);
}

// The line break and the blank line after it become one space, and the control character \x07 is
// written out as the four visible characters \x07. The first message has nothing to change and
// comes through as it is.
TEST(StationRecorderTest, ModuleLibraryFailedCarriesTheBindingsMessageOnOneLine) {
    RecordingSink sink;
    StationRecorder recorder(sink);
    recorder.ModuleLibraryFailed("The module library /lib/libAVR309.so has no entry DoEEPROMRead.");
    recorder.ModuleLibraryFailed("No AVR309.dll was found.\n\nUntil then, use the emulator.\x07");
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].event, record::kEventModuleLibraryFailed);
    EXPECT_EQ(sink.entries[0].details, "The module library /lib/libAVR309.so has no entry DoEEPROMRead.");
    EXPECT_EQ(sink.entries[1].details, "No AVR309.dll was found. Until then, use the emulator.\\x07");
}

// Stands in for storage that fails at each write.
class ThrowingSink final : public writer::EntrySink {
public:
    int calls = 0;
    std::optional<std::uint64_t> Append(std::string_view, std::string, std::vector<std::uint8_t>) override {
        // Counted before the throw, so failed attempts are included.
        ++calls;
        throw std::runtime_error("disk gone");
    }
};

// The log never stops control: the module gets the same bytes.
TEST(StationRecorderTest, ASinkThatThrowsStopsNothing) {
    // Built by hand because the recorder needs a sink that throws. The trace comes first, since
    // the module and the window are both constructed on it.
    kestrane::testing::Trace trace;
    kestrane::testing::RecordingModule module(trace);
    module.eeprom[0] = '4';
    module.eeprom[1] = '5';
    kestrane::testing::RecordingPanel window(trace);
    ThrowingSink sink;
    StationRecorder recorder(sink);
    bool failed = false;
    // The recorder is handed to the runner as its last argument and so hears of the events; the
    // callback before it reports a failure of the control itself.
    panel::behaviour::EventRunner events(
        module, window, [&](const std::string&) { failed = true; }, &recorder);
    events.Run(panel::behaviour::kLoadOperation);
    events.Run(panel::behaviour::kTimer1Operation);
    events.RunFor(panel::form::kPowerSw);
    // 82 from the load, 171 82 from the first tick, 147 131 82 from POWER: the same bytes as with
    // a sink that works.
    EXPECT_EQ(module.sent, (std::vector<std::uint8_t>{82, 171, 82, 147, 131, 82}));
    // One attempt for each of the three events, so a throw at one does not keep the recorder from
    // trying at the next.
    EXPECT_EQ(sink.calls, 3);
    // The sink's exception must not pass for a failure of the event, neither through the callback
    // nor in the runner's own state.
    EXPECT_FALSE(failed);
    EXPECT_FALSE(events.HasFailed());
}

}  // namespace
}  // namespace kestrane::station_log::recorder::testing
