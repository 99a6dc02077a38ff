/*
 * Takes the system's wide text, converts it to UTF-8 and trims it; text left empty by a failure at
 * either step becomes the error's number.
 */
#include <windows.h>

#include "os/system_message.h"
#include "os/wide_text_win32.h"

namespace kestrane::os {

std::string SystemMessage(ErrorNumber error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer through this argument, hence the cast.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? Utf8(std::wstring_view(buffer, length)) : "";
    // Freed only once Utf8 has copied the text; LocalFree accepts null.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(error) : text;
}

std::string LastSystemMessage() { return SystemMessage(GetLastError()); }

}  // namespace kestrane::os
