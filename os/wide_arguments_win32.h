#pragma once

// The program's arguments from Windows' wide command line: argv is in the
// ANSI code page, which cannot hold every name, path or note.

#include <string>
#include <vector>

namespace kestrane::os {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> ProgramArguments();

}  // namespace kestrane::os
