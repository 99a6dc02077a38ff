/*
 * Both functions end in UTF-8: SystemMessage has Windows format an error's text in UTF-16, passes
 * it through Utf8Of and trims its end, so that it fits inside a longer line.
 */
#include "station_log/writer/wide_text_win32.h"

namespace kestrane::station_log::writer {

std::string Utf8Of(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // This call only measures. The length is given explicitly, so the size counts no closing null.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8Of(std::wstring_view(buffer, length)) : "";
    // The system allocated the buffer, so it is freed here, once its text is copied.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    // A code without a system text still says something: 12345 would become "error 12345".
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace kestrane::station_log::writer
