// Remote operation's messages, stated once for the panel and for the remote
// operator's tool (kestrane-remote): the topics, a command's JSON and how it
// is checked, the reply's JSON, the replay window of command ids and the
// pace of refusal entries. No MQTT client here; JSON through cJSON.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "control/remote_request.h"
#include "monitoring/messages.h"

namespace kestrane::monitoring {

using SystemTime = std::chrono::system_clock::time_point;

// kestrane/<site>/command/<operator>, kestrane/<site>/command/+ and
// kestrane/<site>/reply/<operator>.
std::string CommandTopic(std::string_view site, std::string_view operatorName);
std::string CommandSubscription(std::string_view site);
std::string ReplyTopic(std::string_view site, std::string_view operatorName);
// The operator a topic under CommandSubscription names; nullopt for any other topic.
std::optional<std::string> OperatorOfCommandTopic(std::string_view site, std::string_view topic);

// 1 to 64 of letters, digits, '-' and '_'.
bool IsCommandId(std::string_view id);

// The reasons a command is refused while it is read, as the reply, the
// refusal entry and kestrane-remote say them. Those ending in a key's name
// are followed by it, quoted: "unknown key 'colour'".
inline constexpr std::string_view kRefusedTooLarge = "message larger than 1024 bytes";
inline constexpr std::string_view kRefusedRetained = "retained message";
inline constexpr std::string_view kRefusedNoExpiry = "no message expiry";
inline constexpr std::string_view kRefusedExpiryTooLong = "message expiry longer than the command max age";
inline constexpr std::string_view kRefusedBadJson = "not a JSON object";
inline constexpr std::string_view kRefusedDuplicateKey = "duplicate key";
inline constexpr std::string_view kRefusedUnknownKey = "unknown key";
inline constexpr std::string_view kRefusedNoId = "no id";
inline constexpr std::string_view kRefusedBadId = "bad id";
inline constexpr std::string_view kRefusedNoSent = "no sent time";
inline constexpr std::string_view kRefusedNoAction = "no action";
inline constexpr std::string_view kRefusedTwoActions = "more than one action";
inline constexpr std::string_view kRefusedNotBoolean = "not true or false for";
inline constexpr std::string_view kRefusedNotInteger = "not an integer for";
inline constexpr std::string_view kRefusedOutOfRange = "value out of range for";
inline constexpr std::string_view kRefusedTooOld = "sent longer ago than the command max age";
inline constexpr std::string_view kRefusedAhead = "sent ahead of the site's clock";
// Given by the caller from SeenCommandIds.
inline constexpr std::string_view kRefusedSeenId = "id seen before";
inline constexpr std::string_view kRefusedTooManyIds = "too many commands within the command max age";

// The largest payload read.
inline constexpr std::size_t kLongestCommand = 1024;

// A command as it arrived from the broker, before it is believed.
struct ArrivedCommand {
    std::string operatorName;  // from its topic
    std::string payload;
    bool retained = false;
    std::optional<std::uint32_t> expirySeconds;  // the v5 message expiry interval
    std::optional<std::string> responseTopic;
    std::optional<std::string> correlationData;
    SystemTime arrived;
};

// A refusal, with the command's id when it could be read (else empty).
struct CommandRefusal {
    std::string id;
    std::string reason;
};

// The command, or why it is refused: a retained message, no message expiry
// (or one of 0, which a broker may keep for good), older than maxAge by its
// expiry or its "sent" time (UTC ms, integer), sent more than maxAge ahead
// of `arrived`, bad JSON, a duplicate or unknown key, none or two actions, a
// value out of range or not an integer (46.0 is taken as 46), a bad id. The
// operator is not checked here (see the caller's list).
std::variant<RemoteRequest, CommandRefusal> ReadCommand(const ArrivedCommand& arrived, std::chrono::seconds maxAge);

// {"id":"...","on_air":true,"sent":1766181234567}: what kestrane-remote
// publishes, with a message expiry of maxAge.
std::string CommandMessage(std::string_view id, RemoteSetting setting, int value, SystemTime sent);

// {"id","result","reason","state":{...StateMessage(state, updated)},"sequence":N|null}.
// id is empty (null in the message) when the command's could not be read;
// reason is null for done and already.
std::string ReplyMessage(std::string_view id, const RemoteAnswer& answer, const PanelState& state, SystemTime updated);

// A reply as kestrane-remote reads it; nullopt for one it cannot read.
struct ReadReply {
    std::string id;
    RemoteResult result = RemoteResult::kRefused;
    std::string reason;
    std::optional<std::uint64_t> sequence;
    std::string stateText;  // the state as words: "on air, channel 46, test bar off, fine tuning 3"
};
std::optional<ReadReply> ParseReply(std::string_view payload);

// Ids seen within the window; a second arrival of one is refused. Entries
// older than the window are forgotten, and at most kMostCommandIds are
// held: while that many are, every new id is refused (kRefusedTooManyIds),
// never one forgotten early. A window of twice the command max age covers
// every command ReadCommand takes, as `sent` may be up to max age ahead.
inline constexpr std::size_t kMostCommandIds = 4096;
class SeenCommandIds {
public:
    explicit SeenCommandIds(std::chrono::seconds window) : window_(window) {}
    // False when the operator's id was seen within the window, or the window
    // is full (Full()); otherwise it is kept.
    bool FirstTime(std::string_view operatorName, std::string_view id, SystemTime now);
    // The last FirstTime found kMostCommandIds held.
    bool Full() const { return full_; }

private:
    bool full_ = false;
    std::chrono::seconds window_;
    std::multimap<SystemTime, std::string> byTime_;
    std::map<std::string, SystemTime> byKey_;
};

// At most one refusal entry per operator a second; the refusals between are
// counted into the next entry.
inline constexpr std::size_t kMostPacedOperators = 256;
class RefusalPace {
public:
    // Whether a refusal now gets its entry; if so, how many before it went
    // without one (since that operator's last entry).
    struct Turn {
        bool entry = false;
        std::size_t unrecorded = 0;
    };
    Turn Next(std::string_view operatorName, std::chrono::steady_clock::time_point now);

private:
    struct Count {
        std::chrono::steady_clock::time_point last;
        std::size_t unrecorded = 0;
    };
    // Bounded: past kMostPacedOperators the longest-quiet operator is forgotten.
    std::map<std::string, Count, std::less<>> operators_;
};

}  // namespace kestrane::monitoring
