// The station log's words for remote operation: who asked for an effect,
// and a refused command's entry. The recorder adds the origin to the
// entries of an effect; site monitoring writes the refusals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "control/remote_request.h"

namespace kestrane::station_log::recorder {

// The details of the entries for the local operator's stop and resume.
inline constexpr std::string_view kRemoteStoppedDetails = "at the window: remote commands are refused until resumed";
inline constexpr std::string_view kRemoteResumedDetails = "at the window: remote commands are taken again";

// "by remote operator NAME, command ID"; outside text escaped. An effect's
// entries end with it: "from 45 to 52, by remote operator alice, command c-17".
std::string RemoteOrigin(std::string_view operatorName, std::string_view commandId);

// "by remote operator NAME, command ID: on air asked; what it sends follows",
// the entry written before a remote request runs; "channel 52", "test bar
// off", "fine tuning 5" asked likewise.
std::string TakenDetails(const RemoteRequest& request);

// "by remote operator NAME, command ID: REASON; nothing sent" and, after
// refusals that got no entry of their own, "; N more refused since the
// last such entry". commandId empty: "a command without a readable id".
std::string RefusalDetails(std::string_view operatorName, std::string_view commandId, std::string_view reason,
                           std::size_t unrecorded);

}  // namespace kestrane::station_log::recorder
