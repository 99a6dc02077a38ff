/*
 * Turns the emulated module's settings into text and back. FormatSettings writes one line per key
 * in a fixed order. ReadSettingsText looks each key up in kSettingKeys and hands its value to
 * ApplySetting, which changes one field of a Settings that began at its defaults. A note leaves
 * the file usable, while a problem withholds the settings but still returns what could be read.
 * ApplySetting, kSettingKeys and FormatSettings have to name the same keys, so a new one goes into
 * all three.
 */
#include "usb/emulator/settings.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

#include "common/key_value_lines.h"
#include "common/numbers.h"

namespace kestrane::usb::emulator {
namespace {

// Searched in both directions, by NameOf and by ParseFault, so a name written to the file reads
// back as the same fault.
constexpr std::array<std::pair<Fault, std::string_view>, 4> kFaultNames = {{
    {Fault::kNone, "none"},
    {Fault::kStall, "stall"},
    {Fault::kShort, "short"},
    {Fault::kSilent, "silent"},
}};

std::optional<bool> ParseYesNo(std::string_view text) {
    if (text == "yes") return true;
    if (text == "no") return false;
    return std::nullopt;
}

// Applies one "key value" line; false for an unknown key or a bad value.
bool ApplySetting(std::string_view key, std::string_view value, Settings& settings) {
    if (key == "plugged" || key == "fail-reads") {
        const auto flag = ParseYesNo(value);
        // A word other than yes or no leaves the field as it was, so the default stays in what a
        // repair keeps.
        if (flag) (key == "plugged" ? settings.plugged : settings.failReads) = *flag;
        return flag.has_value();
    }
    if (key == "delay-ms") {
        const auto delay = common::ParseDecimal(value);
        // The bound is inclusive: 60000 passes and 60001 does not. It is tested before the cast,
        // so that a huge number is refused instead of being cut to 32 bits.
        if (!delay || *delay > kLongestDelayMs) return false;
        settings.delayMs = static_cast<std::uint32_t>(*delay);
        return true;
    }
    if (key == "fault") {
        const auto fault = ParseFault(value);
        if (fault) settings.fault = *fault;
        return fault.has_value();
    }
    if (key == "port-direction" || key == "port-output") {
        const auto byte = common::ParseByte(value);
        if (byte) (key == "port-direction" ? settings.portDirection : settings.portOutput) = *byte;
        return byte.has_value();
    }
    return false;
}

// The order matters: the first key missing in it is the one reported, and the last place is the
// one that may be missing. A key added after "fault" would become the optional one in its stead.
constexpr std::array<std::string_view, 6> kSettingKeys = {"plugged",        "delay-ms",    "fail-reads",
                                                          "port-direction", "port-output", "fault"};
// The last key, the one a file written before it existed lacks.
constexpr std::size_t kFaultKey = kSettingKeys.size() - 1;

// An unknown key gives the table's size, which the caller must rule out before using the result as
// an index.
std::size_t IndexOfKey(std::string_view key) {
    for (std::size_t index = 0; index < kSettingKeys.size(); ++index) {
        if (kSettingKeys[index] == key) return index;
    }
    return kSettingKeys.size();
}

constexpr std::size_t kLongestShownText = 40;

// Text of the file in a message: printable ASCII only, and not too long.
std::string Shown(std::string_view text) {
    std::string shown;
    for (const char character : text.substr(0, kLongestShownText)) {
        shown += character >= 0x20 && character < 0x7f ? character : '?';
    }
    return text.size() > kLongestShownText ? shown + "..." : shown;
}

}  // namespace

std::string_view NameOf(Fault fault) {
    for (const auto& [named, name] : kFaultNames) {
        if (named == fault) return name;
    }
    return "none";
}

std::optional<Fault> ParseFault(std::string_view name) {
    for (const auto& [fault, named] : kFaultNames) {
        if (named == name) return fault;
    }
    return std::nullopt;
}

std::string FormatSettings(const Settings& settings) {
    std::ostringstream text;
    // The port registers are widened to unsigned because a uint8_t is streamed as a character: 65
    // would come out as "A".
    text << "plugged " << (settings.plugged ? "yes" : "no") << '\n'
         << "delay-ms " << settings.delayMs << '\n'
         << "fail-reads " << (settings.failReads ? "yes" : "no") << '\n'
         << "port-direction " << unsigned{settings.portDirection} << '\n'
         << "port-output " << unsigned{settings.portOutput} << '\n'
         << "fault " << NameOf(settings.fault) << '\n';
    return text.str();
}

SettingsReading ReadSettingsText(std::string_view text) {
    SettingsReading reading;
    std::array<std::size_t, kSettingKeys.size()> seenOnLine{};  // 0: not seen
    // Reading goes on after the first problem, so that good lines further down still reach
    // `readable`.
    const auto damaged = [&reading](std::string problem) {
        if (reading.problem.empty()) reading.problem = std::move(problem);
    };
    // CR is a blank here, so a line may end in CRLF; there are no comments.
    for (const common::KeyValueLine& line : common::KeyValueLines(text, {.blanks = " \t\r"})) {
        const std::size_t lineNumber = line.number;
        const auto where = [lineNumber] { return "line " + std::to_string(lineNumber) + ": "; };
        if (!line.separated) {
            damaged(where() + "'" + Shown(line.text) + "' is not a key and its value");
            continue;
        }
        const std::string_view key = line.key;
        const std::string_view value = line.value;
        const std::size_t index = IndexOfKey(key);
        if (index == kSettingKeys.size()) {
            reading.notes.push_back(where() + "unknown key '" + Shown(key) + "', ignored");
            continue;
        }
        if (seenOnLine[index] != 0) {
            reading.notes.push_back(where() + "'" + std::string(key) + "' given again (first on line " +
                                    std::to_string(seenOnLine[index]) + "); this later value is taken");
        }
        // Noted before the value is tried, so a key with a bad value does not count as missing
        // too.
        seenOnLine[index] = lineNumber;
        if (!ApplySetting(key, value, reading.readable)) {
            damaged(where() + "'" + Shown(value) + "' is not a value '" + std::string(key) + "' can take");
        }
    }
    // Comes after the lines, so a missing key is named only when no line was wrong. Text that
    // gives no known key and has no wrong line ends as "no 'plugged' line".
    for (std::size_t index = 0; index < seenOnLine.size(); ++index) {
        if (seenOnLine[index] == 0 && index != kFaultKey) damaged("no '" + std::string(kSettingKeys[index]) + "' line");
    }
    if (reading.problem.empty()) reading.settings = reading.readable;
    return reading;
}

}  // namespace kestrane::usb::emulator
