/*
 * Turns the site's JSON messages and replies already parsed into single lines for the operator.
 * StateWords and EntryWords parse a message themselves and give nullopt when a part they need is
 * absent, leaving the caller to choose other words; ReplyWords and SilenceWords work from values
 * already read. Strings from a message go through Escaped or Quoted before they join a line.
 * Nothing is kept between calls.
 */
#include "monitoring/remote_tool/remote_words.h"

#include <cjson/cJSON.h>

#include <memory>

#include "common/escaped_text.h"

namespace kestrane::monitoring::remote_tool {
namespace {

using common::Escaped;

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The length is passed because a string_view need not end in a NUL. The pointer is null when the
// text does not parse; otherwise it frees the whole tree, so items found in it must not outlive
// it.
Json Parse(std::string_view text) { return Json(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete); }

// A missing field and one that is not a string both give nullopt, as cJSON_IsString is false for
// null. The result is already escaped, so callers append it as it is.
std::optional<std::string> Text(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsString(item)) return std::nullopt;
    return Escaped(item->valuestring);
}

// The state's words are the reply's: the state message is read as the
// reply's state is, so both say a state alike.
std::optional<std::string> SettingsWords(std::string_view stateMessage) {
    // The message is pasted in as the state of a made-up reply: {...} becomes {"id":"state", ...
    // "state":{...},"sequence":null}. The other fields are only there to let ParseReply accept it,
    // and just the state's text is used.
    const std::string reply =
        "{\"id\":\"state\",\"result\":\"done\",\"reason\":\"\",\"state\":" + std::string(stateMessage) +
        ",\"sequence\":null}";
    const std::optional<ReadReply> read = ParseReply(reply);
    if (!read) return std::nullopt;
    return read->stateText;
}

}  // namespace

std::string SettingWords(RemoteSetting setting, int value) {
    switch (setting) {
        case RemoteSetting::kOnAir: return value ? "on air" : "off the air";
        case RemoteSetting::kChannel: return "channel " + std::to_string(value);
        case RemoteSetting::kTestBar: return value ? "test bar on" : "test bar off";
        case RemoteSetting::kFineTuning: return "fine tuning " + std::to_string(value);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The setting and value are those that were asked for, as the caller passes them; from the reply
// come the result, the reason, the entry number and the state now.
std::string ReplyWords(const ReadReply& reply, RemoteSetting setting, int value) {
    const std::string now = reply.stateText.empty() ? std::string() : "; now " + Escaped(reply.stateText);
    switch (reply.result) {
        case RemoteResult::kDone: {
            // A command can be done without a log entry, so a missing sequence is put into words
            // and not treated as a failure.
            const std::string entry = reply.sequence ? "entry " + std::to_string(*reply.sequence)
                                                     : std::string("no station-log entry could be written");
            return "done: " + SettingWords(setting, value) + " (" + entry + ")" + now;
        }
        case RemoteResult::kAlready: return "already: " + SettingWords(setting, value) + now;
        case RemoteResult::kRefused: break;
    }
    return "refused: " + Escaped(reply.reason);
}

int ReplyExitStatus(const ReadReply& reply) { return reply.result == RemoteResult::kRefused ? 1 : 0; }

std::optional<std::string> StateWords(std::string_view stateMessage) {
    const Json state = Parse(stateMessage);
    const std::optional<std::string> settings = SettingsWords(stateMessage);
    // The message has to be an object by itself and also be readable as a reply's state; failing
    // either gives nullopt.
    if (!state || !cJSON_IsObject(state.get()) || !settings) return std::nullopt;
    std::string words = Escaped(*settings);
    // These three are optional: each is added only when the message has it as a string.
    if (const auto status = Text(state.get(), "status")) words += "; status " + *status;
    if (const auto control = Text(state.get(), "remote_control")) words += "; remote control " + *control;
    if (const auto updated = Text(state.get(), "updated")) words += "; updated " + *updated;
    return words;
}

std::optional<std::string> EntryWords(std::string_view entryMessage) {
    const Json entry = Parse(entryMessage);
    if (!entry || !cJSON_IsObject(entry.get())) return std::nullopt;
    const cJSON* sequence = cJSON_GetObjectItemCaseSensitive(entry.get(), "sequence");
    const auto localTime = Text(entry.get(), "local_time");
    const auto offset = Text(entry.get(), "utc_offset");
    const auto event = Text(entry.get(), "event");
    const auto details = Text(entry.get(), "details");
    // Sequence, local time and event are required; the offset and the details are left out of the
    // line when missing or empty.
    if (!cJSON_IsNumber(sequence) || !localTime || !event) return std::nullopt;
    // cJSON keeps numbers as doubles; the cast makes the sequence print as 12 and not as
    // 12.000000.
    std::string words = "entry " + std::to_string(static_cast<unsigned long long>(sequence->valuedouble)) + ", " +
                        *localTime + (offset && !offset->empty() ? " " + *offset : std::string()) + ": " + *event;
    if (details && !details->empty()) words += " (" + *details + ")";
    return words;
}

std::string SilenceWords(std::string_view site, const std::optional<std::string>& availability) {
    const std::string name = "site " + Escaped(site);
    if (!availability) return name + " has never said it is online (no availability retained on the broker)";
    if (*availability == kOffline) return name + " is offline: its panel is not connected to the broker";
    if (*availability == kOnline) return name + " is online but did not answer";
    // A payload that is neither of the two known words is shown quoted, not interpreted.
    return name + "'s availability is " + common::Quoted(*availability);
}

}  // namespace kestrane::monitoring::remote_tool
