/*
 * Words the log details for remote commands. Names, ids and refusal reasons go through Escaped
 * before they are joined in, while numbers and fixed words go in as they are.
 */
#include "station_log/recorder/remote_entries.h"

#include "common/escaped_text.h"

namespace kestrane::station_log::recorder {

std::string RemoteOrigin(std::string_view operatorName, std::string_view commandId) {
    return "by remote operator " + common::Escaped(operatorName) + ", command " + common::Escaped(commandId);
}

std::string TakenDetails(const RemoteRequest& request) {
    std::string asked;
    switch (request.setting) {
        // The two switches read value as a flag, so 1 and 7 both give "on air"; the channel and
        // the fine tuning print it as a number.
        case RemoteSetting::kOnAir: asked = request.value != 0 ? "on air" : "off air"; break;
        case RemoteSetting::kChannel: asked = "channel " + std::to_string(request.value); break;
        case RemoteSetting::kTestBar: asked = request.value != 0 ? "test bar on" : "test bar off"; break;
        case RemoteSetting::kFineTuning: asked = "fine tuning " + std::to_string(request.value); break;
    }
    return RemoteOrigin(request.operatorName, request.commandId) + ": " + asked + " asked; what it sends follows";
}

std::string RefusalDetails(std::string_view operatorName, std::string_view commandId, std::string_view reason,
                           std::size_t unrecorded) {
    // An empty id cannot go through RemoteOrigin, which would end the origin in "command " with
    // nothing after it.
    std::string details =
        commandId.empty() ? "by remote operator " + common::Escaped(operatorName) + ", a command without a readable id"
                          : RemoteOrigin(operatorName, commandId);
    details += ": " + common::Escaped(reason) + "; nothing sent";
    // The count leaves out the refusal this entry tells, so 0 adds nothing.
    if (unrecorded > 0) {
        details += "; " + std::to_string(unrecorded) + " more refused since the last such entry";
    }
    return details;
}

}  // namespace kestrane::station_log::recorder
