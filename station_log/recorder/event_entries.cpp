#include "station_log/recorder/event_entries.h"

#include <cstddef>
#include <utility>

#include "common/escaped_text.h"
#include "control/command_bytes.h"
#include "control/controller.h"
#include "station_log/record/entry.h"

namespace kestrane::station_log::recorder {
namespace {

namespace events = record;

// An entry before its bytes are counted out: how many of the event's bytes,
// in order, belong to it.
struct Rule {
    std::string_view event;
    std::string details;
    std::size_t bytes = 0;
    Told told = Told::kNothing;
};

bool IsSet(std::uint8_t flag) { return flag == 1; }

std::string Quoted(std::string_view text) { return "\"" + common::Escaped(text) + "\""; }

std::string Channel(const ControllerState& state) { return "channel " + std::to_string(state.channel); }

int FineTuning(const ControllerState& state) { return FineTuningOfByte(state.ctrlByte); }

// What the EEPROM writes stored, as the record's text: stored "46".
std::string Stored(const std::vector<EepromWrite>& written) {
    if (written.empty()) return {};
    std::string record;
    std::int32_t refused = 0;
    for (const EepromWrite& write : written) {
        record += static_cast<char>(write.data);
        if (write.result != 0) refused = write.result;
    }
    std::string text = "; stored " + Quoted(record) + " in the module's EEPROM";
    if (refused != 0) text += " (a write not taken by the module, result " + std::to_string(refused) + ")";
    return text;
}

std::vector<Rule> LoadRules(const ControllerState& after) {
    return {{events::kEventChannelChanged,
             "from none to " + std::to_string(after.channel) +
                 ": the channel stored in the module's EEPROM, applied at window load",
             1}};
}

std::vector<Rule> TickRules(const ControllerState& before, const ControllerState& after) {
    std::vector<Rule> rules;
    if (IsSet(before.startPending) && !IsSet(after.startPending)) {
        rules.push_back({events::kEventOffAir,
                         "start-up switched the transmitter off (\"OFF\" shown); " + Channel(after), 2,
                         Told::kOffAir});
    }
    if (!IsSet(before.linkError) && IsSet(after.linkError)) {
        rules.push_back({events::kEventLinkLost, "\"ERROR\" shown; the module does not answer", 0});
    } else if (IsSet(before.linkError) && !IsSet(after.linkError)) {
        rules.push_back({events::kEventLinkBack,
                         "the module answers again: the transmitter was switched off (\"OFF\" shown) and the "
                         "stored " + Channel(after) + " applied",
                         2, Told::kOffAir});
    }
    return rules;
}

// Whether the control byte that ends a switch-on tells the test bar on: it
// carries the test bar's term only when it was composed with the test bar
// set. A TEST BAR click while off changes the mark and the flag, not it.
bool CarriesTestBar(std::uint8_t ctrlByte) { return (TermsOfByte(ctrlByte) & kTestBarTerm) != 0; }

std::vector<Rule> PowerRules(const ControllerState& after) {
    if (IsSet(after.powerOn)) {
        const bool testBar = CarriesTestBar(after.ctrlByte);
        std::string details = "switched on at POWER; " + Channel(after) + ", test bar " + (testBar ? "on" : "off");
        if (testBar != IsSet(after.testBar)) {
            details += std::string(" (TEST BAR is ") + (IsSet(after.testBar) ? "marked" : "not marked") +
                       ": switched while off, it was not sent)";
        }
        details += ", fine tuning " + std::to_string(FineTuning(after));
        return {{events::kEventOnAir, std::move(details), 3, testBar ? Told::kOnAirWithTestBar : Told::kOnAir}};
    }
    return {{events::kEventOffAir, "switched off at POWER; " + Channel(after), 2, Told::kOffAir}};
}

std::string RangeEnd(WindowEvent event, const ControllerState& after) {
    if (event == WindowEvent::kChannelUp && after.channel == kHighestChannel) return ", at the top of the range";
    if (event == WindowEvent::kChannelDown && after.channel == kLowestChannel) return ", at the bottom of the range";
    return {};
}

std::vector<Rule> StepRules(WindowEvent event, const ControllerState& before, const ControllerState& after,
                            const SeenAtPorts& seen) {
    if (!IsSet(before.powerOn)) return {};  // nothing is sent or shown while off
    const std::string stored = Stored(seen.written);
    if (after.channel == before.channel) {
        return {{events::kEventChannelChanged,
                 Channel(after) + " sent again" + RangeEnd(event, after) + stored, 1}};
    }
    return {{events::kEventChannelChanged,
             "from " + std::to_string(before.channel) + " to " + std::to_string(after.channel) + stored, 1}};
}

constexpr std::string_view kNotSent = "not sent: the transmitter is off";

std::vector<Rule> TestBarRules(const ControllerState& before, const ControllerState& after) {
    const bool on = IsSet(after.testBar);
    const std::string_view event = on ? events::kEventTestBarOn : events::kEventTestBarOff;
    if (!IsSet(before.powerOn)) return {{event, std::string(kNotSent), 0}};
    return {{event, "on air, " + Channel(after), 1, on ? Told::kTestBarOn : Told::kTestBarOff}};
}

std::vector<Rule> TuningRules(const ControllerState& before, const ControllerState& after, const SeenAtPorts& seen) {
    const int position = seen.tunerRead.value_or(FineTuning(after));
    const std::string details = "position " + std::to_string(position);
    if (!IsSet(before.powerOn)) return {{events::kEventFineTuningSet, details + "; " + std::string(kNotSent), 0}};
    return {{events::kEventFineTuningSet, details, 1}};
}

std::vector<Rule> RulesOf(WindowEvent event, const ControllerState& before, const ControllerState& after,
                          const SeenAtPorts& seen) {
    switch (event) {
        case WindowEvent::kLoad: return LoadRules(after);
        case WindowEvent::kTick: return TickRules(before, after);
        case WindowEvent::kPower: return PowerRules(after);
        case WindowEvent::kChannelUp:
        case WindowEvent::kChannelDown: return StepRules(event, before, after, seen);
        case WindowEvent::kTestBar: return TestBarRules(before, after);
        case WindowEvent::kTuning: return TuningRules(before, after, seen);
        case WindowEvent::kOther: break;
    }
    return {};
}

// The event a fallback entry stands under: the operation's own, else the
// power the panel holds after it.
std::string_view FallbackEvent(WindowEvent event, const ControllerState& after) {
    switch (event) {
        case WindowEvent::kLoad:
        case WindowEvent::kChannelUp:
        case WindowEvent::kChannelDown: return events::kEventChannelChanged;
        case WindowEvent::kTestBar: return IsSet(after.testBar) ? events::kEventTestBarOn : events::kEventTestBarOff;
        case WindowEvent::kTuning: return events::kEventFineTuningSet;
        case WindowEvent::kTick:
        case WindowEvent::kPower:
        case WindowEvent::kOther: break;
    }
    return IsSet(after.powerOn) ? events::kEventOnAir : events::kEventOffAir;
}

std::string Shown(const SeenAtPorts& seen) {
    std::string shown;
    for (const std::string& status : seen.statuses) shown += ", status " + Quoted(status);
    for (const std::string& channel : seen.channelsShown) shown += ", channel " + Quoted(channel);
    return shown.empty() ? std::string() : "; shown" + shown.substr(1);
}

PlannedEntry Fallback(WindowEvent event, const ControllerState& after, const SeenAtPorts& seen) {
    const std::size_t count = seen.sent.size();
    std::string details = std::string(WindowEventName(event)) + ": " + std::to_string(count) +
                          (count == 1 ? " byte" : " bytes") + " sent that the log has no rule for" + Shown(seen) +
                          Stored(seen.written);
    return {FallbackEvent(event, after), std::move(details), seen.sent, Told::kNothing};
}

std::string Refusal(const std::vector<SentByte>& sent) {
    for (const SentByte& byte : sent) {
        if (byte.result != 0) return "; not taken by the module (result " + std::to_string(byte.result) + ")";
    }
    return {};
}

bool ShowedAnything(const SeenAtPorts& seen) { return !seen.statuses.empty() || !seen.channelsShown.empty(); }

}  // namespace

bool AllTaken(const std::vector<SentByte>& sent) {
    for (const SentByte& byte : sent) {
        if (byte.result != 0) return false;
    }
    return true;
}

std::vector<PlannedEntry> EntriesOf(WindowEvent event, const ControllerState& before, const ControllerState& after,
                                    const SeenAtPorts& seen) {
    const std::vector<Rule> rules = RulesOf(event, before, after, seen);
    std::size_t expected = 0;
    for (const Rule& rule : rules) expected += rule.bytes;
    // Bytes the rules do not account for, or a window that changed where no
    // rule expects it to (a tick's repeated "ERROR" is expected), are still
    // told, as the event's own entry.
    if (expected != seen.sent.size() || (rules.empty() && ShowedAnything(seen) && event != WindowEvent::kTick)) {
        return {Fallback(event, after, seen)};
    }
    std::vector<PlannedEntry> entries;
    auto next = seen.sent.begin();
    for (const Rule& rule : rules) {
        std::vector<SentByte> sent(next, next + static_cast<std::ptrdiff_t>(rule.bytes));
        next += static_cast<std::ptrdiff_t>(rule.bytes);
        std::string details = rule.details + Refusal(sent);
        entries.push_back({rule.event, std::move(details), std::move(sent), rule.told});
    }
    return entries;
}

}  // namespace kestrane::station_log::recorder
