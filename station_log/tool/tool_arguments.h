// The command line and the console as UTF-8 on both systems: on Windows the
// arguments come from the wide command line (a path is made from its UTF-8
// with common::PathOfArgument), and the console shows UTF-8 while the program
// runs.
#pragma once

#include <string>
#include <vector>

namespace kestrane::station_log::tool {

// The arguments after the program's name.
std::vector<std::string> ToolArguments(int argc, char** argv);

// While it lives, the console (if any) shows UTF-8.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned int previous_ = 0;
};

}  // namespace kestrane::station_log::tool
