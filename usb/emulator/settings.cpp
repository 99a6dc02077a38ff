#include "usb/emulator/settings.h"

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

std::optional<Settings> ParseSettings(std::string_view text) {
    Settings settings;
    std::array<bool, kSettingKeys.size()> seen{};
    while (!text.empty()) {
        const std::size_t endOfLine = text.find('\n');
        if (endOfLine == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, endOfLine);
        text.remove_prefix(endOfLine + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, space);
        const std::size_t index = IndexOfKey(key);
        if (index == kSettingKeys.size() || seen[index]) return std::nullopt;
        if (!ApplySetting(key, line.substr(space + 1), settings)) return std::nullopt;
        seen[index] = true;
    }
    for (std::size_t index = 0; index < seen.size(); ++index) {
        if (!seen[index] && index != kFaultKey) return std::nullopt;
    }
    return settings;
}

}  // namespace kestrane::usb::emulator
