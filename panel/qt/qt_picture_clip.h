#pragma once

#include <QObject>
#include <QPixmap>

namespace kestrane::panel {

// Cuts a source picture into equal columns of one row and hands out one
// column at a time as a picture of its own. It carries no picture until it is
// given one and is never drawn.
//
// Cells are cut in device pixels, so a double-resolution strip (device pixel
// ratio 2) yields double-resolution cells that stay sharp on scaled screens;
// each cell keeps the source's device pixel ratio and so its logical size.
class PictureClip : public QObject {
    Q_OBJECT

public:
    explicit PictureClip(QObject* parent = nullptr);

    void SetColumns(int columns);

    void SetPicture(const QPixmap& picture);

    // Cell index, counted from 0 at the left; a null picture when there is no
    // such cell (no source, or an index outside the columns).
    QPixmap Cell(int index) const;

private:
    int columns_ = 1;
    QPixmap picture_;
};

}  // namespace kestrane::panel
