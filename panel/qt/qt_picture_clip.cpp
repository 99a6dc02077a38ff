/*
 * Cells are cut on demand from whatever picture and column count were set last, so the two setters
 * may be called in either order.
 */
#include "panel/qt/qt_picture_clip.h"

#include <QRect>

namespace kestrane::panel {

PictureClip::PictureClip(QObject* parent) : QObject(parent) {}

// Kept at 1 or more, because Cell() divides by it.
void PictureClip::SetColumns(int columns) { columns_ = columns > 0 ? columns : 1; }

void PictureClip::SetPicture(const QPixmap& picture) { picture_ = picture; }

QPixmap PictureClip::Cell(int index) const {
    if (picture_.isNull() || index < 0 || index >= columns_) return {};
    // QPixmap::width() counts device pixels, whatever the ratio.
    const int cellWidth = picture_.width() / columns_;
    QPixmap cell = picture_.copy(QRect(index * cellWidth, 0, cellWidth, picture_.height()));
    cell.setDevicePixelRatio(picture_.devicePixelRatio());
    return cell;
}

}  // namespace kestrane::panel
