/*
 * Looks up the per-window dpi functions in user32 at run time and falls back to the system-wide
 * ones, so the program still starts where they don't exist.
 */
#include "panel/win32/win32_dpi.h"

namespace kestrane::panel {
namespace {

template <typename Function>
Function UserEntry(const char* name) {
    // Null when user32 has no such export, so each caller tests the result before calling it.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call, and kept for later ones.
    static const auto getDpiForWindow = UserEntry<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return ScreenDpi();
}

SIZE OuterSize(int clientWidth, int clientHeight, int dpi) {
    // The frame grows outward from this rectangle, leaving left and top at or below zero, hence
    // the subtractions below.
    RECT rect{0, 0, clientWidth, clientHeight};
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = UserEntry<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi))) {
        AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace kestrane::panel
