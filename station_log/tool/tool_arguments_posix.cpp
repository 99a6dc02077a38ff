/*
 * Copies argv past the program's name; an argc of 0 gives an empty vector.
 */
#include "station_log/tool/tool_arguments.h"

namespace kestrane::station_log::tool {

std::vector<std::string> ToolArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace kestrane::station_log::tool
