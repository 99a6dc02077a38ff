/*
 * Builds MQTT topic names and JSON payloads as plain strings. A message starts as "{", Member
 * appends one field after another, and the closing brace is added on return, so fields stand in
 * the order of the calls. Member copies values as they come: text has to go through JsonString
 * first, while Bool and Number already give bare JSON literals. No state is kept between calls.
 */
#include "monitoring/messages.h"

#include <cstdio>

#include "common/escaped_text.h"
#include "common/time_text.h"

namespace kestrane::monitoring {
namespace {

std::string Topic(std::string_view site, std::string_view leaf) {
    return "kestrane/" + std::string(site) + "/" + std::string(leaf);
}

// The comma hangs on the length: json must hold just "{" before the first member, so size 1 gives
// no comma. "{" becomes {"on_air":true and then {"on_air":true,"channel":46. The name is not
// escaped, so it must need no escaping, and the value must be finished JSON.
void Member(std::string& json, std::string_view name, const std::string& value) {
    json += json.size() > 1 ? ",\"" : "\"";
    json += name;
    json += "\":";
    json += value;
}

std::string Bool(bool value) { return value ? "true" : "false"; }
// An empty optional gives a bare null, without quotes; *value is a plain bool, so the overload
// above is the one called.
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
        const std::size_t length = common::Utf8Length(text);
        // Length 0 means no usable sequence starts here: one byte is dropped and the next is
        // tried, so two such bytes in a row give two replacement escapes.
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
    // floor goes to the earlier millisecond, so 19.1239 s is shown as 19.123 and a stamp is never
    // ahead of its moment.
    return common::UtcText(std::chrono::floor<std::chrono::milliseconds>(moment));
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
    Member(json, "remote_control", JsonString(state.remoteControl));
    return json + "}";
}

std::string EntryMessage(const station_log::record::Entry& entry) {
    std::string json = "{";
    // The sequence is the one bare number here; the other members are JSON strings.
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
