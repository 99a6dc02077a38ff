#include <windows.h>

#include "os/wide_arguments_win32.h"
#include "station_log/tool/tool_arguments.h"

namespace kestrane::station_log::tool {

std::vector<std::string> ToolArguments(int, char**) { return os::ProgramArguments(); }

Utf8Console::Utf8Console() : previous_(GetConsoleOutputCP()) {
    if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0) SetConsoleOutputCP(previous_);
}

}  // namespace kestrane::station_log::tool
