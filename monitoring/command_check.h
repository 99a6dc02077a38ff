// Whether a command that arrived is one to post to the window: from a
// listed operator, read well and fresh by ReadCommand, its id not seen
// within twice the command max age (a command may be sent up to that far
// ahead of the site's clock), and remote commands not stopped at the window. No MQTT
// client here.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "monitoring/remote_messages.h"

namespace kestrane::monitoring {

// The reasons decided here, as the reply and the refusal entry say them.
inline constexpr std::string_view kRefusedNotListed = "operator not listed";
inline constexpr std::string_view kRefusedStopped = "the local operator has stopped remote commands";

class CommandCheck {
public:
    CommandCheck(std::vector<std::string> operators, std::chrono::seconds maxAge);
    // The request to post, or why it is refused (with its id when it could be read).
    std::variant<RemoteRequest, CommandRefusal> Check(const ArrivedCommand& arrived, bool stopped);

private:
    std::vector<std::string> operators_;
    std::chrono::seconds maxAge_;
    SeenCommandIds seen_;
};

}  // namespace kestrane::monitoring
