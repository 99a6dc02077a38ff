// What kestrane-remote prints: a reply, the site's availability and state,
// and the station log's entries, each in one line of words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "control/remote_request.h"
#include "monitoring/remote_messages.h"

namespace kestrane::monitoring::remote_tool {

// "on air", "off the air", "channel 46", "test bar on", "fine tuning 3".
std::string SettingWords(RemoteSetting setting, int value);

// "done: on air (entry 1234); now on air, channel 46, test bar off, fine tuning 3",
// "already: on air; now ...", "refused: <reason>".
std::string ReplyWords(const ReadReply& reply, RemoteSetting setting, int value);

// 0 for done or already, 1 for refused.
int ReplyExitStatus(const ReadReply& reply);

// A state message: "on air, channel 46, test bar off, fine tuning 3; status ON AIR;
// remote control accepted; updated 2026-12-19T10:20:00.000Z"; nullopt for one
// that cannot be read.
std::optional<std::string> StateWords(std::string_view stateMessage);

// An entry message: "entry 12, 2026-12-19 11:20:00 +01:00: on air (by remote
// operator alice, command 3f2a...)"; nullopt for one that cannot be read.
std::optional<std::string> EntryWords(std::string_view entryMessage);

// What the retained availability says of a site that did not reply.
// availability: "online", "offline", or none retained.
std::string SilenceWords(std::string_view site, const std::optional<std::string>& availability);

}  // namespace kestrane::monitoring::remote_tool
