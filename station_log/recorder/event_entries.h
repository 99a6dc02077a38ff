// Which station-log entries one window event makes: one for each thing the
// bytes sent told the transmitter, worded from what the controller held
// before and after it and what the window showed. The panel logs what the
// transmitter was told and what the window showed, never more; bytes that
// no wording here fits still get an entry, naming the event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller_state.h"
#include "control/controller_watch.h"
#include "control/module_port.h"
#include "station_log/recorder/tellings.h"

namespace kestrane::station_log::recorder {

struct EepromWrite {
    std::uint8_t address = 0;
    std::uint8_t data = 0;
    ModuleReply reply;
};

// What crossed the two ports during one event, in order.
struct SeenAtPorts {
    std::vector<SentByte> sent;
    std::vector<EepromWrite> written;
    std::vector<std::string> statuses;
    std::vector<std::string> channelsShown;
    std::optional<int> tunerRead;
    // The channel record as the EEPROM's reads gave it: tens, then units;
    // shorter when a read failed or none was made.
    std::string recordRead;
};

// What an entry says of the transmitter, besides the bytes it carries.
enum class Told {
    kNothing,           // bytes alone (a channel, a fine tuning) or nothing sent
    kOnAir,             // with the test bar off
    kOnAirWithTestBar,  // the control byte after the switch-on carries the test bar
    kOffAir,
    kTestBarOn,
    kTestBarOff,
};

struct PlannedEntry {
    std::string_view event;  // a record::kEvent... name
    std::string details;
    std::vector<SentByte> sent;
    Told told = Told::kNothing;
};

// The entries of one event, in order; none for an event that sent and
// showed nothing of note (a "+" while off, a tick that polls as before).
std::vector<PlannedEntry> EntriesOf(WindowEvent event, const ControllerState& before, const ControllerState& after,
                                    const SeenAtPorts& seen);

}  // namespace kestrane::station_log::recorder
