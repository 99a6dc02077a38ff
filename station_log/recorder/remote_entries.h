// The station log's words for remote operation: who asked for an effect,
// and a refused command's entry. The recorder adds the origin to the
// entries of an effect; site monitoring writes the refusals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrane::station_log::recorder {

// "by remote operator NAME, command ID"; outside text escaped.
std::string RemoteOrigin(std::string_view operatorName, std::string_view commandId);

// "by remote operator NAME, command ID: REASON; nothing sent" and, after
// refusals that got no entry of their own, "; N more refused since the
// last such entry". commandId empty: "a command without a readable id".
std::string RefusalDetails(std::string_view operatorName, std::string_view commandId, std::string_view reason,
                           std::size_t unrecorded);

}  // namespace kestrane::station_log::recorder
