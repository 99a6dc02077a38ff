#include "monitoring/messages.h"

#include <ctime>
#include <cstdio>

namespace kestrane::monitoring {
namespace {

std::string Topic(std::string_view site, std::string_view leaf) {
    return "kestrane/" + std::string(site) + "/" + std::string(leaf);
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

void Member(std::string& json, std::string_view name, const std::string& value) {
    json += json.size() > 1 ? ",\"" : "\"";
    json += name;
    json += "\":";
    json += value;
}

std::string Bool(bool value) { return value ? "true" : "false"; }
std::string Bool(const std::optional<bool>& value) { return value ? Bool(*value) : "null"; }
std::string Number(const std::optional<int>& value) { return value ? std::to_string(*value) : "null"; }

}  // namespace

std::string AvailabilityTopic(std::string_view site) { return Topic(site, "availability"); }
std::string StateTopic(std::string_view site) { return Topic(site, "state"); }
std::string EventsTopic(std::string_view site) { return Topic(site, "events"); }

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    while (!text.empty()) {
        const char c = text.front();
        const std::size_t length = Utf8Length(text);
        if (length == 0) {
            json += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c == '\t') {
            json += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            json += escape;
        } else {
            json.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return json + "\"";
}

std::string UtcStamp(std::chrono::system_clock::time_point moment) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    const int fraction = static_cast<int>(((milliseconds % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return text;
}

std::string StateMessage(const PanelState& state, std::chrono::system_clock::time_point updated) {
    std::string json = "{";
    Member(json, "on_air", Bool(state.onAir));
    Member(json, "channel", Number(state.channel));
    Member(json, "test_bar", Bool(state.testBar));
    Member(json, "fine_tuning", Number(state.fineTuning));
    Member(json, "link", JsonString(state.linkOk ? "ok" : "lost"));
    Member(json, "status", JsonString(state.status));
    Member(json, "emulator", Bool(state.emulator));
    Member(json, "version", JsonString(state.version));
    Member(json, "updated", JsonString(UtcStamp(updated)));
    return json + "}";
}

std::string EntryMessage(const station_log::record::Entry& entry) {
    std::string json = "{";
    Member(json, "sequence", std::to_string(entry.sequence));
    Member(json, "local_time", JsonString(entry.localTime));
    Member(json, "utc_offset", JsonString(entry.utcOffset));
    Member(json, "zone", JsonString(entry.zone));
    Member(json, "daylight_saving", JsonString(entry.daylightSaving));
    Member(json, "utc_time", JsonString(entry.utcTime));
    Member(json, "host", JsonString(entry.host));
    Member(json, "user", JsonString(entry.user));
    Member(json, "event", JsonString(entry.event));
    Member(json, "details", JsonString(entry.details));
    Member(json, "bytes", JsonString(entry.bytes));
    Member(json, "chain", JsonString(entry.chain));
    return json + "}";
}

}  // namespace kestrane::monitoring
