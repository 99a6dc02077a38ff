/*
 * Translates between the MQTT topics and JSON texts of remote operation and the program's own
 * types, in both directions. ReadCommand takes an arrived message through its properties, keys,
 * id, sent time and action, and gives either a request or the first refusal met. CommandMessage
 * writes what ReadCommand reads, and ParseReply reads what ReplyMessage writes; commands share the
 * kActions table, so key names and ranges are stated once. SeenCommandIds and RefusalPace hold the
 * only state kept between messages: the ids already used, and when each operator's refusal was
 * last recorded.
 */
#include "monitoring/remote_messages.h"

#include <cJSON.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "common/escaped_text.h"
#include "control/command_bytes.h"
#include "control/controller.h"

namespace kestrane::monitoring {
namespace {

constexpr std::string_view kId = "id";
constexpr std::string_view kSent = "sent";
constexpr std::size_t kLongestId = 64;
// Integers a double holds exactly; a "sent" beyond is no time of ours.
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

// One action key of a command: its setting and the values it takes.
struct ActionKey {
    // The view points at a string literal, so it outlives every command read.
    std::string_view key;
    RemoteSetting setting;
    bool boolean;
    // The range is inclusive and tested for integer keys only; ReadAction returns a boolean before
    // reaching it.
    int lowest;
    int highest;
};

// Both reading and writing go through this table. A setting without a row cannot be commanded, and
// ActionOfSetting relies on finding one for whatever it is given.
constexpr std::array<ActionKey, 4> kActions = {{
    {"on_air", RemoteSetting::kOnAir, true, 0, 1},
    {"channel", RemoteSetting::kChannel, false, kLowestChannel, kHighestChannel},
    {"test_bar", RemoteSetting::kTestBar, true, 0, 1},
    {"fine_tuning", RemoteSetting::kFineTuning, false, 0, kFineTuningSteps - 1},
}};

// Keys are compared exactly, with case, and nullptr means the key is no action; "id" and "sent"
// give nullptr too.
const ActionKey* ActionOfKey(std::string_view key) {
    const auto found =
        std::find_if(kActions.begin(), kActions.end(), [key](const ActionKey& a) { return a.key == key; });
    return found == kActions.end() ? nullptr : &*found;
}

const ActionKey& ActionOfSetting(RemoteSetting setting) {
    // The result is dereferenced without a test for the end, so every setting passed in must have
    // its row in kActions.
    return *std::find_if(kActions.begin(), kActions.end(),
                         [setting](const ActionKey& a) { return a.setting == setting; });
}

struct JsonDelete {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

// cJSON's strings end at their first NUL, so a "\u0000" escape would cut a
// key short ("on_air\u0000x" read as "on_air"): such text is not read at all.
bool EscapesNul(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (text.substr(i + 1, 5) == "u0000") return true;
        ++i;  // the escaped character
    }
    return false;
}

// The payload's JSON object, or nullptr for anything else.
Json ParseObject(std::string_view payload) {
    // A raw NUL would end the C string early and hide whatever follows it from the parser.
    if (payload.find('\0') != std::string_view::npos) return nullptr;
    const std::string text(payload);
    // The last argument makes cJSON demand the end of the text after the value, so an object
    // followed by anything but white space is refused. A failed parse gives null, which
    // cJSON_IsObject answers with false.
    Json json(cJSON_ParseWithOpts(text.c_str(), nullptr, true));
    return cJSON_IsObject(json.get()) ? std::move(json) : nullptr;
}

std::string Naming(std::string_view reason, std::string_view key) {
    return std::string(reason) + " " + common::Quoted(key);
}

// The integer a JSON number holds; nullopt for a fraction.
std::optional<double> IntegerOf(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return std::nullopt;
    // 5 and 5.0 read alike, as cJSON keeps numbers as doubles. The value stays a double because it
    // may exceed any integer type: 1e300 passes here, and ReadAction and SentProblem compare it
    // with their range before casting.
    const double value = item->valuedouble;
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    return value;
}

// The id of the object when it holds one IsCommandId takes, else empty.
std::string ReadableId(const cJSON* object) {
    // A missing id and a malformed one both come back empty; ReadCommand tells them apart with a
    // lookup of its own.
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(object, std::string(kId).c_str());
    if (!cJSON_IsString(id) || !IsCommandId(id->valuestring)) return {};
    return id->valuestring;
}

// The first key given twice or not known, as its refusal; empty when none.
std::string KeyProblem(const cJSON* object) {
    // cJSON keeps duplicate keys and a lookup returns the first, so {"on_air":true,"on_air":false}
    // would be ambiguous without this walk. The views in seen point into the parsed object, which
    // must outlive them.
    std::vector<std::string_view> seen;
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        const std::string_view key = item->string;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return Naming(kRefusedDuplicateKey, key);
        seen.push_back(key);
        if (key != kId && key != kSent && ActionOfKey(key) == nullptr) return Naming(kRefusedUnknownKey, key);
    }
    return {};
}

// A boolean setting holds 0 or 1 in value.
struct Action {
    RemoteSetting setting = RemoteSetting::kOnAir;
    int value = 0;
};

// The one action of the object, or its refusal.
std::variant<Action, std::string> ReadAction(const cJSON* object) {
    const cJSON* given = nullptr;
    const ActionKey* action = nullptr;
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        const ActionKey* key = ActionOfKey(item->string);
        if (key == nullptr) continue;
        // The walk goes on after the first action to find a second: "channel" with "on_air" is
        // refused as a whole, and neither is carried out.
        if (action != nullptr) return std::string(kRefusedTwoActions);
        action = key;
        given = item;
    }
    if (action == nullptr) return std::string(kRefusedNoAction);
    if (action->boolean) {
        // Only JSON true and false count; 1 or "true" is refused.
        if (!cJSON_IsBool(given)) return Naming(kRefusedNotBoolean, action->key);
        return Action{action->setting, cJSON_IsTrue(given) ? 1 : 0};
    }
    const auto number = IntegerOf(given);
    if (!number) return Naming(kRefusedNotInteger, action->key);
    // Compared while still a double, since casting a number an int cannot hold is undefined. The
    // highest fine tuning is kFineTuningSteps - 1, so kFineTuningSteps itself is refused.
    if (*number < action->lowest || *number > action->highest) return Naming(kRefusedOutOfRange, action->key);
    return Action{action->setting, static_cast<int>(*number)};
}

// What the message's properties refuse, before its text is looked at; empty when nothing.
std::string PropertyProblem(const ArrivedCommand& arrived, std::chrono::seconds maxAge) {
    // The size comes first, so an oversized message is refused as such whatever else is wrong with
    // it.
    if (arrived.payload.size() > kLongestCommand) return std::string(kRefusedTooLarge);
    if (arrived.retained) return std::string(kRefusedRetained);
    if (!arrived.expirySeconds || *arrived.expirySeconds == 0) return std::string(kRefusedNoExpiry);
    // The limit is inclusive: with maxAge at 30 s an expiry of 30 passes and 31 is refused.
    if (std::chrono::seconds(*arrived.expirySeconds) > maxAge) return std::string(kRefusedExpiryTooLong);
    return {};
}

// What the "sent" time refuses; empty when it is within maxAge of `arrived`.
std::string SentProblem(const cJSON* object, SystemTime arrived, std::chrono::seconds maxAge) {
    const cJSON* sent = cJSON_GetObjectItemCaseSensitive(object, std::string(kSent).c_str());
    if (sent == nullptr) return std::string(kRefusedNoSent);
    const auto milliseconds = IntegerOf(sent);
    if (!milliseconds) return Naming(kRefusedNotInteger, kSent);
    // This bound also keeps the cast and the subtraction below within 64 bits.
    if (*milliseconds < 0 || *milliseconds > kLargestExactInteger) return Naming(kRefusedOutOfRange, kSent);
    // In milliseconds: a "sent" far ahead is past what the clock's nanoseconds hold.
    const std::int64_t arrivedMs = std::chrono::floor<std::chrono::milliseconds>(arrived.time_since_epoch()).count();
    // Positive for a command from the past, negative for one ahead of the panel's clock. With
    // maxAge at 30 s and an arrival at 1000000 ms, a sent of 970000 gives 30000 and passes, 969999
    // is too old, and 1030001 gives -30001 and is too far ahead.
    const std::int64_t ageMs = arrivedMs - static_cast<std::int64_t>(*milliseconds);
    const std::int64_t maxAgeMs = std::chrono::milliseconds(maxAge).count();
    if (ageMs > maxAgeMs) return std::string(kRefusedTooOld);
    if (-ageMs > maxAgeMs) return std::string(kRefusedAhead);
    return {};
}

// Builds a line for the operator from a reply's state, where a missing or wrongly typed member
// reads as not told yet. With on_air true, channel 36, test_bar false and no fine_tuning it gives
// "on air, channel 36, test bar off, fine tuning not told yet".
std::string StateWords(const cJSON* state) {
    const auto part = [state](const char* key) { return cJSON_GetObjectItemCaseSensitive(state, key); };
    const auto switched = [&part](const char* key, const char* on, const char* off, const char* untold) {
        const cJSON* item = part(key);
        return std::string(cJSON_IsBool(item) ? (cJSON_IsTrue(item) ? on : off) : untold);
    };
    const auto numbered = [&part](const char* key, const char* name) {
        const auto number = IntegerOf(part(key));
        return std::string(name) + (number ? " " + std::to_string(static_cast<long long>(*number)) : " not told yet");
    };
    std::string words = switched("on_air", "on air", "off the air", "on or off the air not told yet");
    words += ", " + numbered("channel", "channel");
    words += ", " + switched("test_bar", "test bar on", "test bar off", "test bar not told yet");
    words += ", " + numbered("fine_tuning", "fine tuning");
    const cJSON* link = part("link");
    if (cJSON_IsString(link) && std::string_view(link->valuestring) == "lost") words += ", the module does not answer";
    return words;
}

// For site "north", leaf "command" and level "op1" this gives "kestrane/north/command/op1". The
// parts are joined unchecked, and an empty level leaves the trailing slash that
// OperatorOfCommandTopic uses as its prefix.
std::string Topic(std::string_view site, std::string_view leaf, std::string_view level) {
    return "kestrane/" + std::string(site) + "/" + std::string(leaf) + "/" + std::string(level);
}

// The result a reply's word names (RemoteResultName's words).
std::optional<RemoteResult> ResultOfWord(std::string_view word) {
    // Comparing through RemoteResultName keeps the words in one place; a new result must be added
    // to this list to be read back.
    for (const RemoteResult result : {RemoteResult::kDone, RemoteResult::kAlready, RemoteResult::kRefused}) {
        if (RemoteResultName(result) == word) return result;
    }
    return std::nullopt;
}

std::string TextOr(const cJSON* item, std::string otherwise) {
    return cJSON_IsString(item) ? std::string(item->valuestring) : otherwise;
}

}  // namespace

std::string CommandTopic(std::string_view site, std::string_view operatorName) {
    return Topic(site, "command", operatorName);
}

// "+" matches exactly one topic level, the operator's name.
std::string CommandSubscription(std::string_view site) { return Topic(site, "command", "+"); }

std::string ReplyTopic(std::string_view site, std::string_view operatorName) {
    return Topic(site, "reply", operatorName);
}

std::optional<std::string> OperatorOfCommandTopic(std::string_view site, std::string_view topic) {
    const std::string prefix = Topic(site, "command", "");
    if (!topic.starts_with(prefix)) return std::nullopt;
    const std::string_view level = topic.substr(prefix.size());
    // The explicit length 4 keeps the NUL in the set, where a plain literal would stop before it.
    // A further level such as "op1/x" is refused for its slash, so a name is always a single
    // level.
    if (level.empty() || level.find_first_of(std::string_view("/+#\0", 4)) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(level);
}

bool IsCommandId(std::string_view id) {
    // 64 characters pass and 65 do not. The ranges below are spelled out so that the locale has no
    // say in what counts as a letter.
    if (id.empty() || id.size() > kLongestId) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::variant<RemoteRequest, CommandRefusal> ReadCommand(const ArrivedCommand& arrived, std::chrono::seconds maxAge) {
    // The text is parsed before the properties are judged, so that a refusal for being retained or
    // lacking an expiry can still name the command's id. An oversized payload is not parsed, and
    // its refusal has an empty id.
    const bool readable = arrived.payload.size() <= kLongestCommand && !EscapesNul(arrived.payload);
    const Json object = readable ? ParseObject(arrived.payload) : nullptr;
    const std::string id = object ? ReadableId(object.get()) : std::string();
    const auto refused = [&id](std::string reason) { return CommandRefusal{id, std::move(reason)}; };
    if (std::string problem = PropertyProblem(arrived, maxAge); !problem.empty()) return refused(problem);
    if (!object) return refused(std::string(kRefusedBadJson));
    // Duplicates are ruled out before any value is used, so the lookups after this find the only
    // member of that name.
    if (std::string problem = KeyProblem(object.get()); !problem.empty()) return refused(problem);
    if (cJSON_GetObjectItemCaseSensitive(object.get(), std::string(kId).c_str()) == nullptr) {
        return refused(std::string(kRefusedNoId));
    }
    if (id.empty()) return refused(std::string(kRefusedBadId));
    if (std::string problem = SentProblem(object.get(), arrived.arrived, maxAge); !problem.empty()) {
        return refused(problem);
    }
    const auto action = ReadAction(object.get());
    if (const auto* problem = std::get_if<std::string>(&action)) return refused(*problem);
    const Action& read = std::get<Action>(action);
    return RemoteRequest{arrived.operatorName, id, read.setting, read.value};
}

std::string CommandMessage(std::string_view id, RemoteSetting setting, int value, SystemTime sent) {
    // With id "a1", kChannel, 36 and a time 1000 ms after the epoch the text is
    // {"id":"a1","channel":36,"sent":1000}. The value is not checked against its range here;
    // ReadCommand does that on arrival.
    const ActionKey& action = ActionOfSetting(setting);
    const std::string shown = action.boolean ? (value != 0 ? "true" : "false") : std::to_string(value);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sent.time_since_epoch()).count();
    return "{\"id\":" + JsonString(id) + ",\"" + std::string(action.key) + "\":" + shown +
           ",\"sent\":" + std::to_string(milliseconds) + "}";
}

std::string ReplyMessage(std::string_view id, const RemoteAnswer& answer, const PanelState& state, SystemTime updated) {
    // An empty id, as from a command whose id could not be read, becomes null, and so do an empty
    // reason and an absent sequence.
    std::string json = "{\"id\":" + (id.empty() ? std::string("null") : JsonString(id));
    json += ",\"result\":" + JsonString(RemoteResultName(answer.result));
    json += ",\"reason\":" + (answer.reason.empty() ? std::string("null") : JsonString(answer.reason));
    // Inserted unquoted, as StateMessage's text is itself JSON; ParseReply expects an object
    // there.
    json += ",\"state\":" + StateMessage(state, updated);
    json += ",\"sequence\":" + (answer.sequence ? std::to_string(*answer.sequence) : std::string("null"));
    return json + "}";
}

std::optional<ReadReply> ParseReply(std::string_view payload) {
    const Json object = ParseObject(payload);
    if (!object) return std::nullopt;
    const auto item = [&object](std::string_view key) {
        return cJSON_GetObjectItemCaseSensitive(object.get(), std::string(key).c_str());
    };
    const auto result = ResultOfWord(TextOr(item("result"), {}));
    // The result is the one member a reply must have. An id or reason that is null or no string
    // reads as empty, and a bad sequence is left unset.
    if (!result) return std::nullopt;
    ReadReply reply;
    reply.id = TextOr(item(kId), {});
    reply.result = *result;
    reply.reason = TextOr(item("reason"), {});
    const auto sequence = IntegerOf(item("sequence"));
    if (sequence && *sequence >= 0 && *sequence <= kLargestExactInteger) {
        reply.sequence = static_cast<std::uint64_t>(*sequence);
    }
    if (const cJSON* state = item("state"); cJSON_IsObject(state)) reply.stateText = StateWords(state);
    return reply;
}

bool SeenCommandIds::FirstTime(std::string_view operatorName, std::string_view id, SystemTime now) {
    // Drops expired ids from the oldest end, from both containers together so that they hold the
    // same ids. An id exactly window_ old is still remembered.
    while (!byTime_.empty() && now - byTime_.begin()->first > window_) {
        byKey_.erase(byTime_.begin()->second);
        byTime_.erase(byTime_.begin());
    }
    // The operator's name by its length first, so no two pairs make one key.
    const std::string key = std::to_string(operatorName.size()) + ":" + std::string(operatorName) + std::string(id);
    // Tells the two false returns apart: full_ is false for an id seen before and true when there
    // is no room for a new one.
    full_ = false;
    // A repeat does not renew the id's time, so it is forgotten window_ after its first use.
    if (byKey_.contains(key)) return false;
    // When full, the new id is turned down and no old one is evicted, because a forgotten id could
    // be used a second time.
    if (byKey_.size() >= kMostCommandIds) {
        full_ = true;
        return false;
    }
    byKey_.emplace(key, now);
    byTime_.emplace(now, key);
    return true;
}

RefusalPace::Turn RefusalPace::Next(std::string_view operatorName, std::chrono::steady_clock::time_point now) {
    const auto found = operators_.find(operatorName);
    if (found == operators_.end()) {
        if (operators_.size() >= kMostPacedOperators) {
            // Room is made by dropping the operator whose last entry is oldest, along with its
            // unrecorded count, so varied names cannot grow the map without end.
            operators_.erase(std::min_element(operators_.begin(), operators_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
        }
        operators_.emplace(std::string(operatorName), Count{now, 0});
        return {true, 0};
    }
    Count& count = found->second;
    // last moves only when an entry is granted, so a steady stream still gets its turns. Refusals
    // at 0, 0.4, 0.8 and 1.2 s give an entry, two counted silently, then an entry with unrecorded
    // 2.
    if (now - count.last < std::chrono::seconds(1)) {
        ++count.unrecorded;
        return {false, 0};
    }
    // The count is taken before the reset on the next line, which would otherwise lose it.
    const Turn turn{true, count.unrecorded};
    count = Count{now, 0};
    return turn;
}

}  // namespace kestrane::monitoring
