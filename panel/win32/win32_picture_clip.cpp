#include "panel/win32/picture_clip.h"

namespace kestrane {

HBITMAP NewBitmap24(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* unused = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits != nullptr ? bits : &unused, nullptr, 0);
}

namespace {

// Copies a width x height block between two bitmaps.
bool CopyBlock(HBITMAP from, int fromLeft, HBITMAP to, int width, int height) {
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    const HGDIOBJ oldSource = SelectObject(source, from);
    const HGDIOBJ oldTarget = SelectObject(target, to);
    const BOOL done = BitBlt(target, 0, 0, width, height, source, fromLeft, 0, SRCCOPY);
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(target);
    DeleteDC(source);
    return done != FALSE;
}

}  // namespace

Bitmap CopyOf(HBITMAP source) {
    const SIZE size = SizeOf(source);
    Bitmap copy;
    if (size.cx > 0 && size.cy > 0) {
        copy = Bitmap(NewBitmap24(size.cx, size.cy));
        if (copy && !CopyBlock(source, 0, copy.Get(), size.cx, size.cy)) copy.Reset();
    }
    return copy;
}

Bitmap PictureClip::Cell(int index) const {
    const SIZE size = picture_.Size();
    if (!picture_ || index < 0 || index >= columns_) return {};
    const int cellWidth = size.cx / columns_;
    Bitmap cell(NewBitmap24(cellWidth, size.cy));
    if (cell && !CopyBlock(picture_.Get(), index * cellWidth, cell.Get(), cellWidth, size.cy)) cell.Reset();
    return cell;
}

}  // namespace kestrane
