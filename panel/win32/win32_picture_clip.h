#pragma once

#include <windows.h>

#include "panel/win32/win32_bitmap.h"

namespace kestrane::panel {

// Cuts a source picture into equal columns of one row and hands out one
// column at a time as a picture of its own. It carries no picture until it is
// given one and is never drawn. Cells are cut 1:1 in the source's pixels, so
// a strip made for the screen's resolution gives cells that need no scaling.
class PictureClip {
public:
    void SetColumns(int columns) { columns_ = columns > 0 ? columns : 1; }

    // Keeps a copy of the picture.
    void SetPicture(HBITMAP picture) { picture_ = CopyOf(picture); }

    // Cell index, counted from 0 at the left, as a new bitmap the caller
    // owns; none when there is no such cell (no source, or an index outside
    // 0..columns-1).
    Bitmap Cell(int index) const;

private:
    int columns_ = 1;
    Bitmap picture_;
};

}  // namespace kestrane::panel
