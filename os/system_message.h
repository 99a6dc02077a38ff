#pragma once

// The system's own words for an error: strerror on POSIX, FormatMessage on
// Windows, as UTF-8 without a final stop or line end.

#include <string>

namespace kestrane::os {

#ifdef _WIN32
using ErrorNumber = unsigned long;  // a DWORD, as GetLastError() gives it
#else
using ErrorNumber = int;  // an errno value
#endif

// "error N" when the system has no words for it.
std::string SystemMessage(ErrorNumber error);

// The words for this thread's last failure (errno, or GetLastError()).
std::string LastSystemMessage();

}  // namespace kestrane::os
