#include "station_log/recorder/event_entries.h"

#include <optional>
#include <utility>

#include "common/escaped_text.h"
#include "control/controller.h"
#include "control/serial_meaning.h"
#include "station_log/record/entry.h"

namespace kestrane::station_log::recorder {
namespace {

namespace events = record;

// An entry's words, before the bytes of its telling are added.
struct Worded {
    std::string_view event;
    std::string details;
    Told told = Told::kNothing;
};

// What one event's entries are worded from.
struct EventView {
    WindowEvent event;
    const ControllerState& before;
    const ControllerState& after;
    const SeenAtPorts& seen;
};

std::string Quoted(std::string_view text) { return "\"" + common::Escaped(text) + "\""; }

std::string Channel(int channel) { return "channel " + std::to_string(channel); }

std::string Channel(const ControllerState& state) { return Channel(state.channel); }

std::string At(const EventView& view) { return " at " + std::string(WindowEventName(view.event)); }

// What the EEPROM writes stored, as the record's text: stored "46".
std::string Stored(const std::vector<EepromWrite>& written) {
    if (written.empty()) return {};
    std::string record;
    std::optional<std::int32_t> refused;
    for (const EepromWrite& write : written) {
        record += static_cast<char>(write.data);
        if (!write.reply.Done()) refused = write.reply.code;
    }
    std::string text = "; stored " + Quoted(record) + " in the module's EEPROM";
    if (refused) text += " (a write not taken by the module, result " + std::to_string(*refused) + ")";
    return text;
}

std::string RangeEnd(WindowEvent event, int channel) {
    if (event == WindowEvent::kChannelUp && channel == kHighestChannel) return ", at the top of the range";
    if (event == WindowEvent::kChannelDown && channel == kLowestChannel) return ", at the bottom of the range";
    return {};
}

// A channel chosen and committed with its record: a step, or one asked for.
bool IsStep(WindowEvent event) {
    return event == WindowEvent::kChannelUp || event == WindowEvent::kChannelDown || event == WindowEvent::kChannelSet;
}

bool HasDigit(std::string_view text) { return text.find_first_of("0123456789") != std::string_view::npos; }

// What the EEPROM held when the channel applied from it is not its record
// as it stands (an erased EEPROM, a number out of range); empty when it is,
// or when the record was not read whole.
std::string HeldInstead(const std::string& record, int channel) {
    if (record.size() != 2 || record == std::to_string(channel)) return {};
    if (!HasDigit(record)) {
        return "the module's EEPROM held no channel (bytes " + std::to_string(static_cast<unsigned char>(record[0])) +
               " " + std::to_string(static_cast<unsigned char>(record[1])) + ")";
    }
    return "the module's EEPROM held " + Quoted(record) + ", not a channel from " + std::to_string(kLowestChannel) +
           " to " + std::to_string(kHighestChannel);
}

// A channel applied from the EEPROM's record: at window load, or read at
// last after reads that failed.
Worded FromRecordWords(int channel, const EventView& view) {
    const std::string instead = HeldInstead(view.seen.recordRead, channel);
    const std::string applied = "; " + Channel(channel) + " applied" + At(view);
    if (view.event == WindowEvent::kLoad) {
        const std::string from = "from none to " + std::to_string(channel) + ": ";
        return {events::kEventChannelChanged,
                instead.empty() ? from + "the channel stored in the module's EEPROM, applied at window load"
                                : from + instead + applied};
    }
    return {events::kEventChannelChanged,
            instead.empty()
                ? Channel(channel) + ": the channel stored in the module's EEPROM, read at last and applied" + At(view)
                : Channel(channel) + ": read at last, " + instead + applied};
}

std::optional<Worded> ChannelWords(const Telling& telling, const EventView& view, const std::string& stored) {
    const int channel = *telling.channel;
    if (view.event == WindowEvent::kLoad || (!IsStep(view.event) && IsSet(view.before.channelUnread))) {
        return FromRecordWords(channel, view);
    }
    if (!IsStep(view.event)) return Worded{events::kEventChannelChanged, Channel(channel) + " sent" + At(view)};
    if (!IsSet(view.before.powerOn)) return std::nullopt;  // a step while off sends nothing
    if (channel == view.before.channel) {
        return Worded{events::kEventChannelChanged,
                      Channel(channel) + " sent again" + RangeEnd(view.event, channel) + stored};
    }
    return Worded{events::kEventChannelChanged,
                  "from " + std::to_string(view.before.channel) + " to " + std::to_string(channel) + stored};
}

// "; channel 45" when the switch tuned the transmitter.
std::string TunedTo(const Telling& telling) { return telling.channel ? "; " + Channel(*telling.channel) : ""; }

// A tick's switch-offs: the first is the start-up's, when it ended then;
// the next is the link's return.
Worded TickSwitchOffWords(const Telling& telling, const EventView& view, int tickSwitchOff) {
    const bool startUp = IsSet(view.before.startPending) && !IsSet(view.after.startPending);
    const bool linkBack = IsSet(view.before.linkError) && !IsSet(view.after.linkError);
    const int role = tickSwitchOff + (startUp ? 0 : 1);
    if (startUp && role == 0) {
        return {events::kEventOffAir, "start-up switched the transmitter off (\"OFF\" shown)" + TunedTo(telling),
                Told::kOffAir};
    }
    if (linkBack && role == 1) {
        std::string details = "the module answers again: the transmitter was switched off (\"OFF\" shown)";
        if (telling.channel) {
            const std::string instead = HeldInstead(view.seen.recordRead, *telling.channel);
            details += instead.empty() ? " and the stored " + Channel(*telling.channel) + " applied"
                                       : " and " + Channel(*telling.channel) + " applied (" + instead + ")";
        }
        return {events::kEventLinkBack, std::move(details), Told::kOffAir};
    }
    return {events::kEventOffAir, "switched off" + At(view) + TunedTo(telling), Told::kOffAir};
}

// The test bar a switch-on tells is the one its settling control byte carries:
// a TEST BAR click while off changes the mark and the flag, not that byte.
Worded SwitchOnWords(const Telling& telling, const EventView& view) {
    const bool testBar = telling.control.plusTestBar;
    std::string details = "switched on" + At(view) + "; ";
    if (telling.channel) details += Channel(*telling.channel) + ", ";
    details += std::string("test bar ") + (testBar ? "on" : "off");
    if (testBar != IsSet(view.after.testBar)) {
        details += std::string(" (TEST BAR is ") + (IsSet(view.after.testBar) ? "marked" : "not marked") +
                   ": switched while off, it was not sent)";
    }
    details += ", fine tuning " + std::to_string(telling.control.fineTuning);
    return {events::kEventOnAir, std::move(details), testBar ? Told::kOnAirWithTestBar : Told::kOnAir};
}

std::optional<Worded> ControlWords(const Telling& telling, const EventView& view) {
    if (view.event == WindowEvent::kTestBar) {
        if (!IsSet(view.before.powerOn)) return std::nullopt;
        const bool on = IsSet(view.after.testBar);
        return Worded{on ? events::kEventTestBarOn : events::kEventTestBarOff, "on air, " + Channel(view.after),
                      on ? Told::kTestBarOn : Told::kTestBarOff};
    }
    if (view.event == WindowEvent::kTuning) {
        if (!IsSet(view.before.powerOn)) return std::nullopt;
        const int position = view.seen.tunerRead.value_or(telling.control.fineTuning);
        return Worded{events::kEventFineTuningSet, "position " + std::to_string(position)};
    }
    if (telling.control.unreadTerms != 0) return std::nullopt;
    return Worded{events::kEventFineTuningSet,
                  "fine tuning " + std::to_string(telling.control.fineTuning) + " sent" + At(view)};
}

// Entries that carry no byte: the stored channel that could not be read,
// what the window showed of the link, and the clicks that were not sent.
constexpr std::string_view kNotSent = "not sent: the transmitter is off";

std::optional<Worded> UnreadNote(const EventView& view) {
    if (IsSet(view.before.channelUnread) || !IsSet(view.after.channelUnread)) return std::nullopt;
    return Worded{events::kEventChannelUnread, "the stored channel could not be read from the module's EEPROM" +
                                                   At(view) +
                                                   ": no channel sent for it; read again at the next answering tick"};
}

std::optional<Worded> OffNote(const EventView& view, bool sentAnything) {
    if (sentAnything || IsSet(view.before.powerOn)) return std::nullopt;
    if (view.event == WindowEvent::kTestBar) {
        return Worded{IsSet(view.after.testBar) ? events::kEventTestBarOn : events::kEventTestBarOff,
                      std::string(kNotSent)};
    }
    if (view.event == WindowEvent::kTuning) {
        const int position = view.seen.tunerRead.value_or(DecodeSerialByte(view.after.ctrlByte).fineTuning);
        return Worded{events::kEventFineTuningSet,
                      "position " + std::to_string(position) + "; " + std::string(kNotSent)};
    }
    return std::nullopt;
}

std::vector<Worded> NotesOf(const EventView& view, bool sentAnything) {
    std::vector<Worded> notes;
    if (std::optional<Worded> unread = UnreadNote(view)) notes.push_back(std::move(*unread));
    if (view.event == WindowEvent::kTick && !IsSet(view.before.linkError) && IsSet(view.after.linkError)) {
        notes.push_back({events::kEventLinkLost, "\"ERROR\" shown; the module does not answer"});
    }
    if (std::optional<Worded> off = OffNote(view, sentAnything)) notes.push_back(std::move(*off));
    return notes;
}

bool IsControl(WindowEvent event) {
    switch (event) {
        case WindowEvent::kChannelUp:
        case WindowEvent::kChannelDown:
        case WindowEvent::kChannelSet:
        case WindowEvent::kPower:
        case WindowEvent::kTestBar:
        case WindowEvent::kTuning: return true;
        case WindowEvent::kLoad:
        case WindowEvent::kTick:
        case WindowEvent::kOther: break;
    }
    return false;
}

// The event a fallback entry stands under: the operation's own, else the
// power the panel holds after it.
std::string_view FallbackEvent(WindowEvent event, const ControllerState& after) {
    switch (event) {
        case WindowEvent::kLoad:
        case WindowEvent::kChannelUp:
        case WindowEvent::kChannelDown:
        case WindowEvent::kChannelSet: return events::kEventChannelChanged;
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
        if (!byte.reply.Done()) return "; not taken by the module (result " + std::to_string(byte.reply.code) + ")";
    }
    return {};
}

bool ChangedAnything(const SeenAtPorts& seen) {
    return !seen.statuses.empty() || !seen.channelsShown.empty() || !seen.written.empty();
}

// Every telling worded, in order; nothing when one of them fits no wording.
std::optional<std::vector<PlannedEntry>> WordedTellings(const EventView& view) {
    std::vector<PlannedEntry> entries;
    std::string stored = Stored(view.seen.written);  // told once, with the step's first channel
    int tickSwitchOffs = 0;
    for (Telling& telling : TellingsOf(view.seen.sent)) {
        std::optional<Worded> words;
        switch (telling.kind) {
            case Telling::Kind::kChannel: words = ChannelWords(telling, view, std::exchange(stored, {})); break;
            case Telling::Kind::kSwitchOn: words = SwitchOnWords(telling, view); break;
            case Telling::Kind::kControl: words = ControlWords(telling, view); break;
            case Telling::Kind::kSwitchOff:
                words = view.event == WindowEvent::kTick
                            ? TickSwitchOffWords(telling, view, tickSwitchOffs++)
                            : Worded{events::kEventOffAir, "switched off" + At(view) + TunedTo(telling), Told::kOffAir};
                break;
        }
        if (!words) return std::nullopt;
        entries.push_back({words->event, words->details + Refusal(telling.sent), std::move(telling.sent), words->told});
    }
    return entries;
}

}  // namespace

std::vector<PlannedEntry> EntriesOf(WindowEvent event, const ControllerState& before, const ControllerState& after,
                                    const SeenAtPorts& seen) {
    // An operation no window event runs has no wording of its own.
    if (event == WindowEvent::kOther) {
        if (seen.sent.empty() && !ChangedAnything(seen)) return {};
        return {Fallback(event, after, seen)};
    }
    // A control the controller refused did nothing: the entry says so.
    if (IsControl(event) && !TakesControls(before) && seen.sent.empty() && !ChangedAnything(seen)) {
        return {
            {events::kEventClickRefused,
             std::string(WindowEventName(event)) + " while the module does not answer (\"ERROR\" shown): nothing sent",
             {},
             Told::kNothing}};
    }
    const EventView view{event, before, after, seen};
    std::optional<std::vector<PlannedEntry>> entries = WordedTellings(view);
    if (!entries) return {Fallback(event, after, seen)};
    for (Worded& note : NotesOf(view, !seen.sent.empty())) {
        entries->push_back({note.event, std::move(note.details), {}, note.told});
    }
    // A window that changed where nothing was told (a tick's repeated
    // "ERROR" is expected) is still told, as the event's own entry.
    if (entries->empty() && ChangedAnything(seen) && event != WindowEvent::kTick) return {Fallback(event, after, seen)};
    return std::move(*entries);
}

}  // namespace kestrane::station_log::recorder
