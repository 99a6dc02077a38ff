#include "usb/emulator/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <utility>

namespace kestrane::usb::emulator {
namespace {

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
        if (flag) (key == "plugged" ? settings.plugged : settings.failReads) = *flag;
        return flag.has_value();
    }
    if (key == "delay-ms") {
        const auto delay = ParseDecimal(value);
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
        const auto byte = ParseByte(value);
        if (byte) (key == "port-direction" ? settings.portDirection : settings.portOutput) = *byte;
        return byte.has_value();
    }
    return false;
}

constexpr std::array<std::string_view, 6> kSettingKeys = {"plugged",        "delay-ms",    "fail-reads",
                                                          "port-direction", "port-output", "fault"};
// The last key, the one a file written before it existed lacks.
constexpr std::size_t kFaultKey = kSettingKeys.size() - 1;

std::size_t IndexOfKey(std::string_view key) {
    for (std::size_t index = 0; index < kSettingKeys.size(); ++index) {
        if (kSettingKeys[index] == key) return index;
    }
    return kSettingKeys.size();
}

constexpr std::string_view kBlanks = " \t\r";
constexpr std::size_t kLongestShownText = 40;

std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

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

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> ParseByte(std::string_view text) {
    const auto value = ParseDecimal(text);
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::string FormatSettings(const Settings& settings) {
    std::ostringstream text;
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
    const auto damaged = [&reading](std::string problem) {
        if (reading.problem.empty()) reading.problem = std::move(problem);
    };
    for (std::size_t lineNumber = 1; !text.empty(); ++lineNumber) {
        const std::size_t endOfLine = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, endOfLine);
        text.remove_prefix(std::min(endOfLine + 1, text.size()));
        line = Trimmed(line);
        if (line.empty()) continue;
        const auto where = [lineNumber] { return "line " + std::to_string(lineNumber) + ": "; };
        const std::size_t space = line.find_first_of(kBlanks);
        if (space == std::string_view::npos) {
            damaged(where() + "'" + Shown(line) + "' is not a key and its value");
            continue;
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = Trimmed(line.substr(space + 1));
        const std::size_t index = IndexOfKey(key);
        if (index == kSettingKeys.size()) {
            reading.notes.push_back(where() + "unknown key '" + Shown(key) + "', ignored");
            continue;
        }
        if (seenOnLine[index] != 0) {
            reading.notes.push_back(where() + "'" + std::string(key) + "' given again (first on line " +
                                    std::to_string(seenOnLine[index]) + "); this later value is taken");
        }
        seenOnLine[index] = lineNumber;
        if (!ApplySetting(key, value, reading.readable)) {
            damaged(where() + "'" + Shown(value) + "' is not a value '" + std::string(key) + "' can take");
        }
    }
    for (std::size_t index = 0; index < seenOnLine.size(); ++index) {
        if (seenOnLine[index] == 0 && index != kFaultKey) damaged("no '" + std::string(kSettingKeys[index]) + "' line");
    }
    if (reading.problem.empty()) reading.settings = reading.readable;
    return reading;
}

}  // namespace kestrane::usb::emulator
