// Shared by the tests of the panel's pictures: the strips as the program
// carries them, and what the outlines of segment_geometry.h say of their
// pixels.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPolygonF>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "panel/qt/qt_pictures.h"
#include "panel/pictures/segment_geometry.h"

namespace kestrane::testing {

namespace pic = panel::pictures;

inline const QRgb kBlack = qRgb(0, 0, 0);
inline const QRgb kCyan = qRgb(0, 255, 255);
inline const QRgb kHatch = qRgb(pic::kHatchColour.red, pic::kHatchColour.green, pic::kHatchColour.blue);

inline QImage LoadResource(const char* path) {
    QImage image(QString::fromLatin1(path));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Colour type and bit depth from a PNG's header.
struct PngHeader {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;  // 2 = RGB, 3 = palette, 6 = RGB with alpha
};

inline PngHeader ReadPngHeader(const QString& path) {
    QFile file(path);
    PngHeader header;
    if (!file.open(QIODevice::ReadOnly)) return header;
    const QByteArray d = file.read(26);
    if (d.size() < 26 || !d.startsWith("\x89PNG\r\n\x1a\n") || d.mid(12, 4) != "IHDR") return header;
    const auto u8 = [&d](int i) { return static_cast<int>(static_cast<unsigned char>(d[i])); };
    header.width = (u8(16) << 24) | (u8(17) << 16) | (u8(18) << 8) | u8(19);
    header.height = (u8(20) << 24) | (u8(21) << 16) | (u8(22) << 8) | u8(23);
    header.bitDepth = u8(24);
    header.colourType = u8(25);
    return header;
}

inline QPolygonF ToPolygon(const pic::Shape& shape, int dx) {
    QPolygonF polygon;
    for (std::size_t i = 0; i < shape.cornerCount; ++i) polygon << QPointF(shape.corners[i].x + dx, shape.corners[i].y);
    return polygon;
}

// Where a pixel lies against an outline: wholly inside (with a margin), wholly
// outside (with a margin), or on its edge, where the rasteriser may go either way.
enum class Place { Inside, Edge, Outside };

inline Place PlaceOf(const QPolygonF& polygon, int x, int y) {
    int inside = 0;
    int samples = 0;
    for (double dx : {-0.1, 0.5, 1.1})
        for (double dy : {-0.1, 0.5, 1.1}) {
            ++samples;
            if (polygon.containsPoint(QPointF(x + dx, y + dy), Qt::OddEvenFill)) ++inside;
        }
    if (inside == samples) return Place::Inside;
    return inside == 0 ? Place::Outside : Place::Edge;
}

struct Area {
    QVector<QPoint> inside;
    QVector<QPoint> edge;
};

// The pixels of one outline placed in a cell whose left edge is at cellLeft.
inline Area AreaOf(const pic::Shape& shape, int cellLeft, int height) {
    const QPolygonF polygon = ToPolygon(shape, cellLeft);
    const QRect box = polygon.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    Area area;
    for (int y = std::max(0, box.top()); y <= std::min(height - 1, box.bottom()); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const Place place = PlaceOf(polygon, x, y);
            if (place == Place::Inside) area.inside << QPoint(x, y);
            if (place == Place::Edge) area.edge << QPoint(x, y);
        }
    return area;
}

inline QPoint CentrePixel(const pic::Shape& shape, int cellLeft) {
    return QPoint(cellLeft + static_cast<int>(shape.centre.x), static_cast<int>(shape.centre.y));
}

inline int CountColour(const QImage& image, const QRect& rect, QRgb colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) == colour) ++count;
    return count;
}

inline QRect DigitCell(int cell, int scale) {
    return QRect(cell * pic::kDigitCellWidth * scale, 0, pic::kDigitCellWidth * scale, pic::kDigitCellHeight * scale);
}

inline QRect PunctuationCell(int cell, int scale) {
    return QRect(cell * pic::kPunctuationCellWidth * scale, 0, pic::kPunctuationCellWidth * scale,
                 pic::kPunctuationCellHeight * scale);
}

// Runs of lit rows of one column of a cell, top to bottom, as (first, last).
inline QVector<QPair<int, int>> LitRuns(const QImage& image, int x) {
    QVector<QPair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != kCyan) continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// First and last row holding any lit pixel of a cell; (-1, -1) when none.
inline QPair<int, int> LitRowSpan(const QImage& image, const QRect& cell) {
    int first = -1;
    int last = -1;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixel(x, y) == kCyan) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

// Checks the pixels of a shape: an all-cyan inside when lit; when unlit,
// hatching (dim-cyan lines between black) and no bright pixel at all.
inline void CheckShape(const QImage& image, const pic::Shape& shape, int cellLeft, bool lit) {
    const Area area = AreaOf(shape, cellLeft, image.height());
    QVERIFY(!area.inside.isEmpty());
    const QPoint centre = CentrePixel(shape, cellLeft);
    if (lit) {
        QCOMPARE(image.pixel(centre), kCyan);
        for (const QPoint& p : area.inside) QCOMPARE(image.pixel(p), kCyan);
        return;
    }
    QVERIFY(image.pixel(centre) != kCyan);
    int hatch = 0;
    int black = 0;
    for (const QPoint& p : area.inside) {
        const QRgb c = image.pixel(p);
        QVERIFY2(
            c == kBlack || c == kHatch,
            qPrintable(QStringLiteral("odd colour %1 at %2,%3").arg(c, 8, 16, QLatin1Char('0')).arg(p.x()).arg(p.y())));
        if (c == kHatch) ++hatch;
        if (c == kBlack) ++black;
    }
    for (const QPoint& p : area.edge) QVERIFY(image.pixel(p) != kCyan);
    // Visibly not black and clearly not lit: a hatch line every few pixels.
    QVERIFY(hatch > 0);
    QVERIFY(black > 0);
    const double share = double(hatch) / area.inside.size();
    QVERIFY2(share > 0.15 && share < 0.6, qPrintable(QString::number(share)));
}

// Every pixel of a cell clear of all its shapes is black.
inline void CheckBackground(const QImage& image, const QRect& cell, const std::vector<pic::Shape>& shapes) {
    std::vector<QPolygonF> polygons;
    for (const pic::Shape& s : shapes) polygons.push_back(ToPolygon(s, cell.left()));
    int checked = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const bool clear = std::all_of(polygons.begin(), polygons.end(), [x, y](const QPolygonF& polygon) {
                return PlaceOf(polygon, x, y) == Place::Outside;
            });
            if (!clear) continue;
            ++checked;
            if (image.pixel(x, y) != kBlack)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 off the shapes is not black").arg(x).arg(y)));
        }
    QVERIFY(checked > cell.width() * cell.height() / 4);
}

inline std::vector<pic::Shape> DigitShapes(int scale) {
    std::vector<pic::Shape> shapes;
    for (pic::Segment s : pic::kSegments) shapes.push_back(pic::SegmentShape(s, scale));
    return shapes;
}

inline std::vector<pic::Shape> MarkOutlines(int cell, int scale) {
    const pic::MarkShapes mark = pic::MarkShape(pic::MarkOfCell(cell), scale);
    return std::vector<pic::Shape>(mark.shapes.begin(), mark.shapes.begin() + static_cast<std::ptrdiff_t>(mark.count));
}

// The strips from the compiled-in resources, by scale.
class LoadedStrips {
public:
    void Load() {
        panel::LoadPictureResources();
        digits_[1] = LoadResource(panel::kDigitStripPath);
        digits_[2] = LoadResource(panel::kDigitStrip2xPath);
        punctuation_[1] = LoadResource(panel::kPunctuationStripPath);
        punctuation_[2] = LoadResource(panel::kPunctuationStrip2xPath);
    }
    const QImage& Digits(int scale) const { return digits_[scale]; }
    const QImage& Punctuation(int scale) const { return punctuation_[scale]; }

private:
    QImage digits_[3];       // by scale; [0] unused
    QImage punctuation_[3];  // by scale; [0] unused
};

}  // namespace kestrane::testing
