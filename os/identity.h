#pragma once

// Who runs this program, in the system's own names, as UTF-8 text.

#include <string>

namespace kestrane::os {

// The computer's host name (its DNS host name on Windows); empty when the
// system cannot tell it.
std::string HostName();

// The name of the user the process runs as (the effective user on POSIX, the
// logon name on Windows), else what the environment says ($USER,
// %USERNAME%); on POSIX the user's number when neither names one.
std::string UserName();

}  // namespace kestrane::os
