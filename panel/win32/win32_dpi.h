// The window's dpi and the outer size that holds a client area at it, with
// the functions newer than Windows 7 looked up where they exist.
#pragma once

#include <windows.h>

namespace kestrane::panel {

inline constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr DWORD kWindowExStyle = 0;

// The system's dpi, the one its metrics are given in.
int ScreenDpi();

// The window's own dpi where the system tells it, else the system's.
int DpiOf(HWND window);

// The outer size for a client area, at the window's dpi.
SIZE OuterSize(int clientWidth, int clientHeight, int dpi);

}  // namespace kestrane::panel
