// Windows' UTF-16 text as the log's UTF-8, and the system's words for an
// error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrane::station_log::writer {

std::string Utf8Of(std::wstring_view text);
std::string SystemMessage(DWORD error);

}  // namespace kestrane::station_log::writer
