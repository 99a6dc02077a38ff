// kestrane-remote's command line, checked in full before the broker is reached.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/command_line.h"
#include "control/remote_request.h"

namespace kestrane::monitoring::remote_tool {

inline constexpr std::string_view kProgram = "kestrane-remote";

// The exit statuses beyond the frame's 0, 1 (refused) and 2 (bad usage).
inline constexpr int kExitNoReply = 3;  // sent, but no reply came in time
inline constexpr int kExitNotSent = 4;  // the configuration, or the broker, did not let it be sent

inline constexpr std::chrono::seconds kDefaultWait{5};
inline constexpr std::chrono::seconds kLongestWait{300};

enum class Verb { kHelp, kVersion, kStatus, kWatch, kSet };

struct Command {
    Verb verb = Verb::kHelp;
    std::optional<std::filesystem::path> configFile;  // absolute; none: the default file
    std::chrono::seconds wait = kDefaultWait;
    RemoteSetting setting = RemoteSetting::kOnAir;  // kSet
    int value = 0;                                  // kSet
};

using ParsedCommandLine = common::ParsedCommand<Command>;

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// $XDG_CONFIG_HOME/kestrane/remote.conf, else ~/.config/kestrane/remote.conf;
// nothing when the user has no configuration folder.
std::optional<std::filesystem::path> DefaultRemoteConfiguration();

std::string_view UsageText();

}  // namespace kestrane::monitoring::remote_tool
