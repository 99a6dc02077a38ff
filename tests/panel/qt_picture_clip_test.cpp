// The picture-cell clipper: equal columns, cut in device pixels, no bleeding
// from neighbouring cells, and the device pixel ratio carried over.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "panel/qt/qt_picture_clip.h"

using kestrane::panel::PictureClip;

namespace {

// Adjacent columns differ in all three channels, so a single stray pixel shows: column 4 is (80,
// 175, 28), column 5 is (100, 155, 35). The channels stay within 0 to 255 up to column 12.
QColor ColumnColour(int column) { return QColor(20 * column, 255 - 20 * column, 7 * column); }

// A strip whose every column is filled with a colour of its own.
QPixmap ColumnStrip(int columns, int deviceWidth, int deviceHeight, qreal ratio) {
    QImage image(deviceWidth, deviceHeight, QImage::Format_RGB32);
    // Integer division, so the width must be a multiple of the column count, as 396 / 11 = 36 is.
    // With a remainder, the rightmost pixels would take the colour of a column past the last.
    const int cellWidth = deviceWidth / columns;
    for (int x = 0; x < deviceWidth; ++x) {
        const QRgb colour = ColumnColour(x / cellWidth).rgb();
        for (int y = 0; y < deviceHeight; ++y) image.setPixel(x, y, colour);
    }
    QPixmap strip = QPixmap::fromImage(image);
    strip.setDevicePixelRatio(ratio);
    return strip;
}

// An image without pixels passes, so cutsCells compares the size first; QCOMPARE leaves the test
// function on a mismatch.
bool IsFilledWith(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() != colour.rgb()) return false;
    return true;
}

}  // namespace

// Qt Test runs each slot once for every row that the slot of the same name ending in _data adds.
class PictureClipTest : public QObject {
    Q_OBJECT

private slots:
    void cutsCells_data();
    void cutsCells();
    void noSuchCell_data();
    void noSuchCell();
};

void PictureClipTest::cutsCells_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSize>("stripDeviceSize");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("cellDeviceSize");

    QTest::newRow("digits, first cell") << 11 << QSize(396, 54) << 1.0 << 0 << QSize(36, 54);
    QTest::newRow("digits, blank cell") << 11 << QSize(396, 54) << 1.0 << 10 << QSize(36, 54);
    QTest::newRow("punctuation, colon") << 8 << QSize(80, 54) << 1.0 << 2 << QSize(10, 54);
    QTest::newRow("punctuation, last") << 8 << QSize(80, 54) << 1.0 << 7 << QSize(10, 54);
    // 792 / 11 = 72 device pixels a cell, so cell 4 covers x from 288 to 359. Cutting by the
    // logical width would give 36.
    QTest::newRow("digits @2x, four") << 11 << QSize(792, 108) << 2.0 << 4 << QSize(72, 108);
    QTest::newRow("punctuation @2x, point") << 8 << QSize(160, 108) << 2.0 << 0 << QSize(20, 108);
    QTest::newRow("one column is the picture") << 1 << QSize(30, 20) << 1.0 << 0 << QSize(30, 20);
}

void PictureClipTest::cutsCells() {
    QFETCH(int, columns);
    QFETCH(QSize, stripDeviceSize);
    QFETCH(qreal, ratio);
    QFETCH(int, index);
    QFETCH(QSize, cellDeviceSize);

    PictureClip clip;
    clip.SetColumns(columns);
    clip.SetPicture(ColumnStrip(columns, stripDeviceSize.width(), stripDeviceSize.height(), ratio));
    const QPixmap cell = clip.Cell(index);

    QCOMPARE(cell.size(), cellDeviceSize);
    QCOMPARE(cell.devicePixelRatio(), ratio);
    QVERIFY2(IsFilledWith(cell.toImage(), ColumnColour(index)), "cell holds pixels of another column");
}

void PictureClipTest::noSuchCell_data() {
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<int>("index");

    QTest::newRow("left of the first") << true << -1;
    // With 11 columns the valid indexes run from 0 to 10, so 11 is the first one past the end.
    QTest::newRow("right of the last") << true << 11;
    // Index 0 is within range here, which leaves the missing picture as the only reason for a null
    // cell.
    QTest::newRow("no source picture") << false << 0;
}

void PictureClipTest::noSuchCell() {
    QFETCH(bool, withPicture);
    QFETCH(int, index);

    PictureClip clip;
    clip.SetColumns(11);
    if (withPicture) clip.SetPicture(ColumnStrip(11, 396, 54, 1.0));
    QVERIFY(clip.Cell(index).isNull());
}

QTEST_MAIN(PictureClipTest)
#include "qt_picture_clip_test.moc"
