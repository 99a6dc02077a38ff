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

// The command, or why it is refused: a retained message, no message expiry,
// older than maxAge by its expiry or its "sent" time (UTC ms), bad JSON, an
// unknown key, none or two actions, a value out of range, a bad id. The
// operator is not checked here (see the caller's list).
std::variant<RemoteRequest, CommandRefusal> ReadCommand(const ArrivedCommand& arrived, std::chrono::seconds maxAge);

// {"id":"...","on_air":true,"sent":1766181234567}: what kestrane-remote
// publishes, with a message expiry of maxAge.
std::string CommandMessage(std::string_view id, RemoteSetting setting, int value, SystemTime sent);

// {"id","result","reason","state":{...StateMessage(state, updated)},"sequence":N|null}.
// id is empty (null in the message) when the command's could not be read.
std::string ReplyMessage(std::string_view id, const RemoteAnswer& answer, const PanelState& state,
                         SystemTime updated);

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
// older than the window are forgotten, so its memory is bounded by what
// can arrive within it.
class SeenCommandIds {
public:
    explicit SeenCommandIds(std::chrono::seconds window) : window_(window) {}
    // False when the operator's id was seen within the window; otherwise it is kept.
    bool FirstTime(std::string_view operatorName, std::string_view id, SystemTime now);

private:
    std::chrono::seconds window_;
    std::multimap<SystemTime, std::string> byTime_;
    std::map<std::string, SystemTime> byKey_;
};

// At most one refusal entry per operator a second; the refusals between are
// counted into the next entry.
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
    // Bounded: the longest-quiet operator is forgotten past a few hundred.
    std::map<std::string, Count, std::less<>> operators_;
};

}  // namespace kestrane::monitoring
