/*
 * Loads picture strips from the program's resources and fits them to the screen's dpi with GDI. At
 * the default dpi and at twice that, LoadStrip hands out the resource as loaded; at other values
 * the pixels are read into memory, scaled cell by cell and written to a new 24-bit bitmap. Most
 * failures along the way end in an empty Bitmap, which callers have to test for.
 */
#include "panel/win32/win32_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "panel/pictures/strip_scaling.h"

namespace kestrane::panel {
namespace {

using pictures::Pixels;

// Returns the pixels top row first and without row padding. On failure the width stays 0, which
// LoadStrip checks before it scales.
Pixels PixelsOf(HBITMAP bitmap) {
    const SIZE size = SizeOf(bitmap);
    Pixels pixels;
    if (size.cx <= 0 || size.cy <= 0) return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // GDI pads each row to a multiple of 4 bytes: 5 pixels need 15 bytes and take 16. The padding
    // is dropped when the rows are copied out below.
    const int stride = (size.cx * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * size.cy);
    HDC screen = GetDC(nullptr);
    const int read = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.cy), rows.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (read != size.cy) return pixels;
    pixels.width = size.cx;
    pixels.height = size.cy;
    pixels.bgr.resize(static_cast<std::size_t>(size.cx) * size.cy * 3);
    for (int y = 0; y < size.cy; ++y) {
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y) * stride, size.cx * 3, pixels.At(0, y));
    }
    return pixels;
}

Bitmap BitmapOf(const Pixels& pixels) {
    void* bits = nullptr;
    Bitmap bitmap(NewBitmap24(pixels.width, pixels.height, &bits));
    if (!bitmap) return bitmap;
    const int stride = (pixels.width * 3 + 3) / 4 * 4;
    auto* rows = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < pixels.height; ++y) {  // the bitmap keeps its bottom row first
        std::copy_n(pixels.At(0, y), pixels.width * 3,
                    rows + static_cast<std::ptrdiff_t>(pixels.height - 1 - y) * stride);
    }
    GdiFlush();
    return bitmap;
}

Bitmap LoadBitmapResource(HINSTANCE instance, int id) {
    // LR_CREATEDIBSECTION keeps the resource's own colour format instead of converting it to the
    // display's.
    return Bitmap(
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

}  // namespace

HBITMAP NewBitmap24(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the bottom row come first in memory; BitmapOf relies on this when it
    // flips the rows.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* unused = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits != nullptr ? bits : &unused, nullptr, 0);
}

bool CopyBlock(HBITMAP from, int fromLeft, HBITMAP to, int width, int height) {
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    const HGDIOBJ oldSource = SelectObject(source, from);
    const HGDIOBJ oldTarget = SelectObject(target, to);
    const BOOL done = BitBlt(target, 0, 0, width, height, source, fromLeft, 0, SRCCOPY);
    // The old objects go back first, because a bitmap should not be left selected in a context
    // that is being deleted, and it can be selected into only one at a time.
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(target);
    DeleteDC(source);
    return done != FALSE;
}

Bitmap CopyOf(HBITMAP source) {
    const SIZE size = SizeOf(source);
    Bitmap copy;
    if (size.cx > 0 && size.cy > 0) {
        copy = Bitmap(NewBitmap24(size.cx, size.cy));
        if (copy && !CopyBlock(source, 0, copy.Get(), size.cx, size.cy)) copy.Reset();
    }
    return copy;
}

Bitmap LoadStrip(HINSTANCE instance, int plainId, int doubleId, int columns, int dpi) {
    if (dpi == USER_DEFAULT_SCREEN_DPI) return LoadBitmapResource(instance, plainId);
    if (dpi == 2 * USER_DEFAULT_SCREEN_DPI) return LoadBitmapResource(instance, doubleId);
    // Above the default dpi the double strip is the source, so up to twice the default the picture
    // is only ever shrunk.
    const bool fromDouble = dpi > USER_DEFAULT_SCREEN_DPI;
    const Bitmap source = LoadBitmapResource(instance, fromDouble ? doubleId : plainId);
    const int sourceDpi = fromDouble ? 2 * USER_DEFAULT_SCREEN_DPI : USER_DEFAULT_SCREEN_DPI;
    const Pixels pixels = PixelsOf(source.Get());
    if (pixels.width == 0) return {};
    // Rounding is done on one cell, not on the whole strip, so the columns stay equally wide. At
    // 120 dpi a cell 72 wide in the double strip becomes 72 * 120 / 192 = 45.
    const int cellWidth = MulDiv(pixels.width / columns, dpi, sourceDpi);
    const int cellHeight = MulDiv(pixels.height, dpi, sourceDpi);
    return BitmapOf(pictures::ScaleCells(pixels, columns, cellWidth, cellHeight));
}

}  // namespace kestrane::panel
