/*
 * Decides whether an arrived command becomes a request to post or a refusal. ReadCommand parses it
 * first, then the checks run in a fixed order, listed operator, good reading, repeated id, local
 * stop, and the first that fails gives the reason.
 */
#include "monitoring/command_check.h"

#include <algorithm>
#include <utility>

namespace kestrane::monitoring {

CommandCheck::CommandCheck(std::vector<std::string> operators, std::chrono::seconds maxAge)
    : operators_(std::move(operators)), maxAge_(maxAge), seen_(2 * maxAge) {}

std::variant<RemoteRequest, CommandRefusal> CommandCheck::Check(const ArrivedCommand& arrived, bool stopped) {
    auto read = ReadCommand(arrived, maxAge_);
    auto* request = std::get_if<RemoteRequest>(&read);
    std::string id = request ? request->commandId : std::get<CommandRefusal>(read).id;
    // An unlisted name is refused as such whatever it sent: tampering is on record as what it is.
    if (std::find(operators_.begin(), operators_.end(), arrived.operatorName) == operators_.end())
        return CommandRefusal{std::move(id), std::string(kRefusedNotListed)};
    if (!request) return read;
    if (!seen_.FirstTime(arrived.operatorName, id, arrived.arrived))
        return CommandRefusal{std::move(id), std::string(seen_.Full() ? kRefusedTooManyIds : kRefusedSeenId)};
    // Comes after FirstTime, so a command refused for the stop has already been put to the seen
    // ids.
    if (stopped) return CommandRefusal{std::move(id), std::string(kRefusedStopped)};
    return read;
}

}  // namespace kestrane::monitoring
