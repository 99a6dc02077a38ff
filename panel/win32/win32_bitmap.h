// GDI bitmaps: one owned and deleted when done, new ones, copies of blocks,
// and the display's picture strips loaded for a screen's dpi.
#pragma once

#include <windows.h>

#include <utility>

namespace kestrane::panel {

// Size in pixels; 0 x 0 for none.
inline SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(HBITMAP handle) : handle_(handle) {}
    ~Bitmap() { Reset(); }
    Bitmap(Bitmap&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Bitmap& operator=(Bitmap&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    HBITMAP Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset() {
        if (handle_ != nullptr) DeleteObject(handle_);
        handle_ = nullptr;
    }

    SIZE Size() const { return SizeOf(handle_); }

private:
    HBITMAP handle_ = nullptr;
};

// A new 24-bit device-independent bitmap; bits, when asked for, points at its
// rows, bottom row first, each padded to four bytes.
HBITMAP NewBitmap24(int width, int height, void** bits = nullptr);

// Copies the width x height block at fromLeft of one bitmap to the top left
// of another.
bool CopyBlock(HBITMAP from, int fromLeft, HBITMAP to, int width, int height);

// A copy of the picture, as a new 24-bit bitmap.
Bitmap CopyOf(HBITMAP source);

// A picture strip of `columns` cells for a screen of the given dpi: the plain
// strip at 96, the double-resolution one at 192, and otherwise the
// double-resolution one (the plain one below 96) scaled cell by cell by area
// averaging, so every cell is whole and as sharp as its size allows.
Bitmap LoadStrip(HINSTANCE instance, int plainId, int doubleId, int columns, int dpi);

}  // namespace kestrane::panel
