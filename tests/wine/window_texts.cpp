// A Wine tests' probe of another program's windows: for each visible
// top-level window whose title begins with
// TITLE, one line per child control,
//   CLASS<TAB>WIDTHxHEIGHT<TAB>NEEDED_WIDTHxNEEDED_HEIGHT<TAB>TEXT
// where NEEDED is the size the control's text takes, word-wrapped to the
// control's width as a static control draws it, in the font FACE of POINTS
// points and WEIGHT (default "MS Shell Dlg" 8 400, the dialogs' font; FACE
// "message" is the message boxes' font: a font handle cannot be read from
// another process). In TEXT a backslash is
// "\\", a carriage return "\r" and a line feed "\n", so printf %b restores it.
// Exit status 1 when no such window is shown.
//
// usage: window_texts.exe TITLE [FACE POINTS WEIGHT]

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "os/wide_text_win32.h"

namespace kestrane::testing {
namespace {

using os::Utf8;

struct Probe {
    std::wstring title;
    HFONT font = nullptr;
    HDC dc = nullptr;
    std::string output;
    bool found = false;
};

std::wstring TextOf(HWND window) {
    // Sent, so that the control itself answers, whichever process owns it.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

BOOL CALLBACK OnChild(HWND child, LPARAM parameter) {
    auto& probe = *reinterpret_cast<Probe*>(parameter);
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    RECT client = {};
    GetClientRect(child, &client);
    const std::wstring text = TextOf(child);
    RECT needed = {0, 0, client.right, 0};
    DrawTextW(probe.dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    probe.output += Utf8(className) + "\t" + std::to_string(client.right) + "x" + std::to_string(client.bottom) + "\t" +
                    std::to_string(needed.right) + "x" + std::to_string(needed.bottom) + "\t" + Escaped(Utf8(text)) +
                    "\n";
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND window, LPARAM parameter) {
    auto& probe = *reinterpret_cast<Probe*>(parameter);
    if (!IsWindowVisible(window) || TextOf(window).rfind(probe.title, 0) != 0) return TRUE;
    probe.found = true;
    EnumChildWindows(window, OnChild, parameter);
    return TRUE;
}

}  // namespace
}  // namespace kestrane::testing

int main() {
    using namespace kestrane::testing;
    // Sizes in the display's own pixels, as the probed program sees them.
    SetProcessDPIAware();
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || (count != 2 && count != 5)) return 2;
    Probe probe;
    probe.title = words[1];
    const std::wstring face = count == 5 ? words[2] : L"MS Shell Dlg";
    const int points = count == 5 ? _wtoi(words[3]) : 8;
    const int weight = count == 5 ? _wtoi(words[4]) : FW_NORMAL;
    probe.dc = GetDC(nullptr);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (face == L"message" && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        probe.font = CreateFontIndirectW(&metrics.lfMessageFont);
    } else {
        probe.font = CreateFontW(-MulDiv(points, GetDeviceCaps(probe.dc, LOGPIXELSY), 72), 0, 0, 0, weight, FALSE,
                                 FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    }
    SelectObject(probe.dc, probe.font);
    EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&probe));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), probe.output.data(), static_cast<DWORD>(probe.output.size()), &written,
              nullptr);
    DeleteObject(probe.font);
    ReleaseDC(nullptr, probe.dc);
    LocalFree(words);
    return probe.found ? 0 : 1;
}
