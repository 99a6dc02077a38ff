/*
 * Copies one column of the held strip into a bitmap of its own.
 */
#include "panel/win32/win32_picture_clip.h"

namespace kestrane::panel {

Bitmap PictureClip::Cell(int index) const {
    const SIZE size = picture_.Size();
    if (!picture_ || index < 0 || index >= columns_) return {};
    // Rounds down: 100 pixels in 3 columns give 33 each.
    const int cellWidth = size.cx / columns_;
    Bitmap cell(NewBitmap24(cellWidth, size.cy));
    if (cell && !CopyBlock(picture_.Get(), index * cellWidth, cell.Get(), cellWidth, size.cy)) cell.Reset();
    return cell;
}

}  // namespace kestrane::panel
