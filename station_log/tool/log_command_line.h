// kestrane-log's command line, checked in full before the log is touched.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "station_log/tool/time_arguments.h"

namespace kestrane::station_log::tool {

inline constexpr std::string_view kProgram = "kestrane-log";

enum class Verb { kHelp, kVersion, kVerify, kShow, kNote };

struct Command {
    Verb verb = Verb::kHelp;
    Verb helpFor = Verb::kHelp;         // kHelp: the program's usage, or a command's
    std::optional<std::string> folder;  // DIR, absolute; none: the default folder
    std::optional<TimeSpan> since;      // kShow
    std::optional<TimeSpan> until;      // kShow
    std::string text;                   // kNote
};

using ParsedCommandLine = common::ParsedCommand<Command>;

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The usage of the program (kHelp) or of one command.
std::string_view UsageText(Verb verb);

}  // namespace kestrane::station_log::tool
