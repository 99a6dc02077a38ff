/*
 * Splits the process's command line by Windows' quoting rules and converts the words to UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include "os/wide_arguments_win32.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(words[i]));
    // The words share one block, so a single call frees them all.
    LocalFree(words);
    return arguments;
}

}  // namespace kestrane::os
