// The panel's pictures as the program carries them: the digit and punctuation
// strips (plain and "@2x") and the window icon, loaded from the compiled-in
// resources.  The outlines come from segment_geometry.h; facts that do not
// depend on it (which segments a digit lights, how the digits compare, where
// the dots sit against the digits, how the two resolutions agree) are checked
// from the pixels alone.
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

namespace pic = kestrane::panel::pictures;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kHatch = qRgb(pic::kHatchColour.red, pic::kHatchColour.green, pic::kHatchColour.blue);

QImage LoadResource(const char* path) {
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

PngHeader ReadPngHeader(const QString& path) {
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

QPolygonF ToPolygon(const pic::Shape& shape, int dx) {
    QPolygonF polygon;
    for (std::size_t i = 0; i < shape.cornerCount; ++i)
        polygon << QPointF(shape.corners[i].x + dx, shape.corners[i].y);
    return polygon;
}

// Where a pixel lies against an outline: wholly inside (with a margin), wholly
// outside (with a margin), or on its edge, where the rasteriser may go either way.
enum class Place { Inside, Edge, Outside };

Place PlaceOf(const QPolygonF& polygon, int x, int y) {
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
Area AreaOf(const pic::Shape& shape, int cellLeft, int height) {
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

QPoint CentrePixel(const pic::Shape& shape, int cellLeft) {
    return QPoint(cellLeft + static_cast<int>(shape.centre.x), static_cast<int>(shape.centre.y));
}

int CountColour(const QImage& image, const QRect& rect, QRgb colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) == colour) ++count;
    return count;
}

QRect DigitCell(int cell, int scale) {
    return QRect(cell * pic::kDigitCellWidth * scale, 0, pic::kDigitCellWidth * scale, pic::kDigitCellHeight * scale);
}

QRect PunctuationCell(int cell, int scale) {
    return QRect(cell * pic::kPunctuationCellWidth * scale, 0, pic::kPunctuationCellWidth * scale,
                 pic::kPunctuationCellHeight * scale);
}

// Runs of lit rows of one column of a cell, top to bottom, as (first, last).
QVector<QPair<int, int>> LitRuns(const QImage& image, int x) {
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
QPair<int, int> LitRowSpan(const QImage& image, const QRect& cell) {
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
void CheckShape(const QImage& image, const pic::Shape& shape, int cellLeft, bool lit) {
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
        QVERIFY2(c == kBlack || c == kHatch, qPrintable(QStringLiteral("odd colour %1 at %2,%3")
                                                            .arg(c, 8, 16, QLatin1Char('0'))
                                                            .arg(p.x())
                                                            .arg(p.y())));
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
void CheckBackground(const QImage& image, const QRect& cell, const std::vector<pic::Shape>& shapes) {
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

std::vector<pic::Shape> DigitShapes(int scale) {
    std::vector<pic::Shape> shapes;
    for (pic::Segment s : pic::kSegments) shapes.push_back(pic::SegmentShape(s, scale));
    return shapes;
}

std::vector<pic::Shape> MarkOutlines(int cell, int scale) {
    const pic::MarkShapes mark = pic::MarkShape(pic::MarkOfCell(cell), scale);
    return std::vector<pic::Shape>(mark.shapes.begin(), mark.shapes.begin() + static_cast<std::ptrdiff_t>(mark.count));
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

  private:
    QImage digits_[3];       // by scale; [0] unused
    QImage punctuation_[3];  // by scale; [0] unused

    const QImage& Digits(int scale) const { return digits_[scale]; }
    const QImage& Punctuation(int scale) const { return punctuation_[scale]; }

  private slots:
    void initTestCase() {
        kestrane::panel::LoadPictureResources();
        kestrane::panel::LoadPictureResources();  // a second call is harmless
        digits_[1] = LoadResource(kestrane::panel::kDigitStripPath);
        digits_[2] = LoadResource(kestrane::panel::kDigitStrip2xPath);
        punctuation_[1] = LoadResource(kestrane::panel::kPunctuationStripPath);
        punctuation_[2] = LoadResource(kestrane::panel::kPunctuationStrip2xPath);
        for (int scale : pic::kScales) {
            QVERIFY(!digits_[scale].isNull());
            QVERIFY(!punctuation_[scale].isNull());
        }
    }

    // ------------------------------------------------------------ strip files

    void stripFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("digits") << QString(kestrane::panel::kDigitStripPath) << 396 << 54;
        QTest::newRow("digits@2x") << QString(kestrane::panel::kDigitStrip2xPath) << 792 << 108;
        QTest::newRow("punctuation") << QString(kestrane::panel::kPunctuationStripPath) << 80 << 54;
        QTest::newRow("punctuation@2x") << QString(kestrane::panel::kPunctuationStrip2xPath) << 160 << 108;
    }

    void stripFiles() {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(int, height);
        const PngHeader header = ReadPngHeader(path);
        QCOMPARE(header.width, width);
        QCOMPARE(header.height, height);
        QCOMPARE(header.bitDepth, 8);
        QCOMPARE(header.colourType, 2);  // 24-bit RGB, no alpha, no palette
        const QImage image(path);
        QCOMPARE(image.size(), QSize(width, height));
        QVERIFY(!image.hasAlphaChannel());
        QVERIFY(!image.allGray());
    }

    // Only black, the lit cyan and the hatch colour: no blurred edges that
    // would make a lit pixel ambiguous.
    void stripColours_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("isDigits");
        for (int scale : pic::kScales) {
            QTest::addRow("digits %dx", scale) << scale << true;
            QTest::addRow("punctuation %dx", scale) << scale << false;
        }
    }

    void stripColours() {
        QFETCH(int, scale);
        QFETCH(bool, isDigits);
        const QImage& image = isDigits ? Digits(scale) : Punctuation(scale);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        QCOMPARE(colours, (QSet<QRgb>{kBlack, kCyan, kHatch}));
    }

    // ------------------------------------------------------------ digit cells

    void litSegmentTable() {
        // Written out here on purpose, not derived from the geometry header.
        const std::array<const char*, 11> expected = {"abcdef",  "bc",  "abdeg",   "abcdg",  "bcfg", "acdfg",
                                                      "acdefg", "abc", "abcdefg", "abcdfg", ""};
        for (int cell = 0; cell < pic::kDigitCellCount; ++cell) {
            QString lit;
            for (pic::Segment s : pic::kSegments)
                if (pic::IsLit(cell, s)) lit += QLatin1Char(pic::SegmentName(s));
            QCOMPARE(lit, QString::fromLatin1(expected[static_cast<std::size_t>(cell)]));
        }
        QCOMPARE(pic::kBlankDigitCell, 10);
    }

    void digitSegments_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("segment");
        for (int scale : pic::kScales)
            for (int cell = 0; cell < pic::kDigitCellCount; ++cell)
                for (pic::Segment s : pic::kSegments)
                    QTest::addRow("%dx cell %d segment %c", scale, cell, pic::SegmentName(s))
                        << scale << cell << static_cast<int>(s);
    }

    void digitSegments() {
        QFETCH(int, scale);
        QFETCH(int, cell);
        QFETCH(int, segment);
        const auto s = static_cast<pic::Segment>(segment);
        CheckShape(Digits(scale), pic::SegmentShape(s, scale), DigitCell(cell, scale).left(), pic::IsLit(cell, s));
    }

    void digitBackground_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("cell");
        for (int scale : pic::kScales)
            for (int cell = 0; cell < pic::kDigitCellCount; ++cell)
                QTest::addRow("%dx cell %d", scale, cell) << scale << cell;
    }

    void digitBackground() {
        QFETCH(int, scale);
        QFETCH(int, cell);
        const QImage& image = Digits(scale);
        const QRect rect = DigitCell(cell, scale);
        CheckBackground(image, rect, DigitShapes(scale));
        if (QTest::currentTestFailed()) return;
        // The two counters of the digit (the holes of an 8) are black.
        const int x = rect.left() + rect.width() / 2;
        QCOMPARE(image.pixel(x, rect.height() * 16 / 54), kBlack);
        QCOMPARE(image.pixel(x, rect.height() * 38 / 54), kBlack);
        // Digits never touch their neighbours or the edges of the strip.
        for (int y = 0; y < rect.height(); ++y) {
            QCOMPARE(image.pixel(rect.left(), y), kBlack);
            QCOMPARE(image.pixel(rect.right(), y), kBlack);
        }
        for (int xx = rect.left(); xx <= rect.right(); ++xx) {
            QCOMPARE(image.pixel(xx, 0), kBlack);
            QCOMPARE(image.pixel(xx, rect.bottom()), kBlack);
        }
    }

    void litPixelCounts_data() {
        QTest::addColumn<int>("scale");
        for (int scale : pic::kScales) QTest::addRow("%dx", scale) << scale;
    }

    // More lit segments, more lit pixels; and every digit lights its
    // segments where the 8 does, so the segments sit in the same place in
    // every cell and the hatching of the blank digit covers exactly them.
    void litPixelCounts() {
        QFETCH(int, scale);
        const QImage& image = Digits(scale);
        const auto lit = [&](int cell) { return CountColour(image, DigitCell(cell, scale), kCyan); };
        QVERIFY(lit(8) > lit(0));
        QVERIFY(lit(0) > lit(7));
        QVERIFY(lit(7) > lit(1));
        QVERIFY(lit(1) > lit(10));
        QCOMPARE(lit(10), 0);
        QVERIFY(lit(1) > 0);

        const QRect eight = DigitCell(8, scale);
        for (int cell = 0; cell < pic::kDigitCellCount; ++cell) {
            const QRect rect = DigitCell(cell, scale);
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x) {
                    const QRgb c = image.pixel(rect.left() + x, y);
                    if (c == kBlack) continue;
                    QVERIFY2(image.pixel(eight.left() + x, y) == kCyan,
                             qPrintable(QStringLiteral("cell %1 draws at %2,%3 where the 8 is dark")
                                            .arg(cell)
                                            .arg(x)
                                            .arg(y)));
                }
        }
        // The 8 is mirror-symmetric, left to right and top to bottom.
        for (int y = 0; y < eight.height(); ++y)
            for (int x = 0; x < eight.width(); ++x) {
                const bool here = image.pixel(eight.left() + x, y) == kCyan;
                QCOMPARE(image.pixel(eight.right() - x, y) == kCyan, here);
                QCOMPARE(image.pixel(eight.left() + x, eight.bottom() - y) == kCyan, here);
            }
    }

    // The @2x strips are the same artwork at twice the resolution.
    void doubleResolutionAgrees_data() {
        QTest::addColumn<bool>("isDigits");
        QTest::newRow("digits") << true;
        QTest::newRow("punctuation") << false;
    }

    void doubleResolutionAgrees() {
        QFETCH(bool, isDigits);
        const QImage& plain = isDigits ? Digits(1) : Punctuation(1);
        const QImage& sharp = isDigits ? Digits(2) : Punctuation(2);
        QCOMPARE(sharp.size(), plain.size() * 2);
        // Drawn at its own resolution, not pixel-doubled: many 2 x 2 blocks
        // (slanted edges, the finer hatching) are not of one colour.
        int mixedBlocks = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb c = sharp.pixel(2 * x, 2 * y);
                if (sharp.pixel(2 * x + 1, 2 * y) != c || sharp.pixel(2 * x, 2 * y + 1) != c ||
                    sharp.pixel(2 * x + 1, 2 * y + 1) != c)
                    ++mixedBlocks;
            }
        QVERIFY2(mixedBlocks > plain.width() * plain.height() / 100, qPrintable(QString::number(mixedBlocks)));
        const int cellWidth = isDigits ? pic::kDigitCellWidth : pic::kPunctuationCellWidth;
        const int cells = isDigits ? pic::kDigitCellCount : pic::kPunctuationCellCount;
        for (int cell = 0; cell < cells; ++cell) {
            const QRect small(cell * cellWidth, 0, cellWidth, plain.height());
            const int plainLit = CountColour(plain, small, kCyan);
            const int sharpLit = CountColour(sharp, QRect(small.topLeft() * 2, small.size() * 2), kCyan);
            QVERIFY(sharpLit >= plainLit * 4 * 9 / 10);
            QVERIFY(sharpLit <= plainLit * 4 * 11 / 10);
            for (int y = small.top(); y <= small.bottom(); ++y)
                for (int x = small.left(); x <= small.right(); ++x) {
                    int litBlock = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) litBlock += sharp.pixel(2 * x + dx, 2 * y + dy) == kCyan;
                    // A lit pixel is lit somewhere in its block, a dark one not all over it.
                    if (plain.pixel(x, y) == kCyan)
                        QVERIFY(litBlock > 0);
                    else
                        QVERIFY(litBlock < 4);
                }
        }
    }

    // ------------------------------------------------------------ punctuation

    void punctuationCells_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<int>("shapes");
        // The table of the strip, written out: cell, lit, number of shapes.
        const struct {
            int cell;
            bool lit;
            int shapes;
        } table[] = {{0, true, 1}, {1, false, 1}, {2, true, 2}, {3, false, 2},
                     {4, true, 1}, {5, false, 1}, {6, true, 1}, {7, false, 1}};
        for (int scale : pic::kScales)
            for (const auto& row : table)
                QTest::addRow("%dx cell %d", scale, row.cell) << scale << row.cell << row.lit << row.shapes;
    }

    void punctuationCells() {
        QFETCH(int, scale);
        QFETCH(int, cell);
        QFETCH(bool, lit);
        QFETCH(int, shapes);
        QCOMPARE(pic::IsMarkLit(cell), lit);
        const std::vector<pic::Shape> marks = MarkOutlines(cell, scale);
        QCOMPARE(static_cast<int>(marks.size()), shapes);
        const QImage& image = Punctuation(scale);
        const QRect rect = PunctuationCell(cell, scale);
        for (const pic::Shape& s : marks) CheckShape(image, s, rect.left(), lit);
        CheckBackground(image, rect, marks);
        if (QTest::currentTestFailed()) return;
        const int litCount = CountColour(image, rect, kCyan);
        if (lit) QVERIFY(litCount > 0);
        else QCOMPARE(litCount, 0);
        if (lit) return;
        // The unlit twin hatches the very shape its lit neighbour fills.
        const QRect twin = PunctuationCell(cell - 1, scale);
        int hatched = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x) {
                if (image.pixel(rect.left() + x, y) == kBlack) continue;
                ++hatched;
                QCOMPARE(image.pixel(twin.left() + x, y), kCyan);
            }
        QVERIFY(hatched * 7 > CountColour(image, twin, kCyan));
    }

    // The dots stand where the digits' horizontal segments are: the decimal
    // point at the height of d, the top dot at that of a; the colon is
    // centred; the bar spans from the top of a to the bottom of d.
    void punctuationHeights_data() {
        QTest::addColumn<int>("scale");
        for (int scale : pic::kScales) QTest::addRow("%dx", scale) << scale;
    }

    void punctuationHeights() {
        QFETCH(int, scale);
        const QImage& digits = Digits(scale);
        const QImage& marks = Punctuation(scale);
        const QRect eight = DigitCell(8, scale);
        const QVector<QPair<int, int>> runs = LitRuns(digits, eight.left() + eight.width() / 2);
        QCOMPARE(runs.size(), 3);  // a, g, d down the middle of the 8
        const QPair<int, int> a = runs[0];
        const QPair<int, int> g = runs[1];
        const QPair<int, int> d = runs[2];
        const int last = digits.height() - 1;
        QCOMPARE(a.first + d.second, last);  // the digit is centred in its cell
        QCOMPARE(g.first + g.second, last);

        QCOMPARE(LitRowSpan(marks, PunctuationCell(0, scale)), d);
        QCOMPARE(LitRowSpan(marks, PunctuationCell(4, scale)), a);
        const QPair<int, int> colon = LitRowSpan(marks, PunctuationCell(2, scale));
        QCOMPARE(colon.first + colon.second, last);
        QVERIFY(colon.first > a.second && colon.second < d.first);
        const QRect colonCell = PunctuationCell(2, scale);
        QCOMPARE(LitRuns(marks, colonCell.left() + colonCell.width() / 2).size(), 2);
        const QPair<int, int> bar = LitRowSpan(marks, PunctuationCell(6, scale));
        QVERIFY(std::abs(bar.first - a.first) <= scale);
        QVERIFY(std::abs(bar.second - d.second) <= scale);
        const QRect barCell = PunctuationCell(6, scale);
        QCOMPARE(LitRuns(marks, barCell.left() + barCell.width() / 2).size(), 1);
    }

    // ------------------------------------------------------------ loading

    void loadStrip_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("expectedRatio");
        const QString digits = kestrane::panel::kDigitStripPath;
        const QString digits2x = kestrane::panel::kDigitStrip2xPath;
        const QString punct = kestrane::panel::kPunctuationStripPath;
        const QString punct2x = kestrane::panel::kPunctuationStrip2xPath;
        QTest::newRow("digits at 1") << digits << 1.0 << digits << QSize(396, 54) << 1.0;
        QTest::newRow("digits at 2") << digits << 2.0 << digits2x << QSize(792, 108) << 2.0;
        QTest::newRow("digits at 1.25") << digits << 1.25 << digits2x << QSize(792, 108) << 2.0;
        QTest::newRow("digits at 3") << digits << 3.0 << digits2x << QSize(792, 108) << 2.0;
        QTest::newRow("digits at 0") << digits << 0.0 << digits << QSize(396, 54) << 1.0;
        QTest::newRow("punctuation at 1") << punct << 1.0 << punct << QSize(80, 54) << 1.0;
        QTest::newRow("punctuation at 2") << punct << 2.0 << punct2x << QSize(160, 108) << 2.0;
        QTest::newRow("icon at 2, no @2x file") << QString(kestrane::panel::kWindowIconPath) << 2.0
                                                << QString(kestrane::panel::kWindowIconPath) << QSize(32, 32) << 1.0;
    }

    void loadStrip() {
        QFETCH(QString, path);
        QFETCH(qreal, ratio);
        QFETCH(QString, expectedFile);
        QFETCH(QSize, pixels);
        QFETCH(qreal, expectedRatio);
        const QPixmap strip = kestrane::panel::LoadStrip(path, ratio);
        QVERIFY(!strip.isNull());
        QCOMPARE(strip.size(), pixels);
        QCOMPARE(strip.devicePixelRatio(), expectedRatio);
        const QSize logical(qRound(pixels.width() / expectedRatio), qRound(pixels.height() / expectedRatio));
        const QSize plain = QImage(path).size();
        QCOMPARE(logical, plain);  // cells cut at the same logical places at every ratio
        QCOMPARE(strip.toImage().convertToFormat(QImage::Format_RGB32),
                 QImage(expectedFile).convertToFormat(QImage::Format_RGB32));
    }

    void loadStripMissing() {
        QVERIFY(kestrane::panel::LoadStrip(QStringLiteral(":/pictures/none.png"), 1.0).isNull());
        QVERIFY(kestrane::panel::LoadStrip(QStringLiteral(":/pictures/none.png"), 2.0).isNull());
    }

    void doubleResolutionPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits") << QString(kestrane::panel::kDigitStripPath) << QString(kestrane::panel::kDigitStrip2xPath);
        QTest::newRow("punctuation") << QString(kestrane::panel::kPunctuationStripPath)
                                     << QString(kestrane::panel::kPunctuationStrip2xPath);
        QTest::newRow("two dots") << QStringLiteral("a/b.c.png") << QStringLiteral("a/b.c@2x.png");
        QTest::newRow("no extension") << QStringLiteral("a/b") << QStringLiteral("a/b@2x");
        QTest::newRow("dot in folder") << QStringLiteral("a.d/b") << QStringLiteral("a.d/b@2x");
        QTest::newRow("hidden file") << QStringLiteral("a/.b") << QStringLiteral("a/.b@2x");
    }

    void doubleResolutionPath() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(kestrane::panel::DoubleResolutionPath(path), expected);
    }

    // ------------------------------------------------------------ icon

    void icon() {
        const QString path = kestrane::panel::kWindowIconPath;
        const PngHeader header = ReadPngHeader(path);
        QCOMPARE(header.colourType, 3);  // palette
        QCOMPARE(header.bitDepth, 8);
        const QImage icon(path);
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        QVERIFY(icon.colorCount() > 16);
        QVERIFY(icon.colorCount() <= 256);
        QVERIFY(!icon.hasAlphaChannel());

        const QImage rgb = icon.convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        int darkGrey = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = rgb.pixelColor(x, y);
                colours.insert(c.rgb());
                const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                if (spread <= 8 && c.red() < 100) ++darkGrey;
            }
        QVERIFY(colours.size() > 16);
        QVERIFY2(darkGrey >= 40, qPrintable(QString::number(darkGrey)));

        // A pale ground that changes along the diagonal: the corners at the
        // ends of the main diagonal differ, those of the other one nearly agree.
        const QColor topLeft = rgb.pixelColor(0, 0);
        const QColor bottomRight = rgb.pixelColor(31, 31);
        const QColor topRight = rgb.pixelColor(31, 0);
        const QColor bottomLeft = rgb.pixelColor(0, 31);
        for (const QColor& c : {topLeft, bottomRight, topRight, bottomLeft})
            QVERIFY2(c.lightness() > 170, qPrintable(c.name()));
        for (const QColor& c : {topLeft, bottomRight}) QVERIFY2(c.saturation() > 40, qPrintable(c.name()));
        const auto distance = [](const QColor& p, const QColor& q) {
            return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        };
        QVERIFY(distance(topLeft, bottomRight) > 60);
        QVERIFY(distance(topRight, bottomLeft) * 6 < distance(topLeft, bottomRight));
        // Two lines of lettering: dark rows in the upper and in the lower half, clear rows between.
        QVector<bool> darkRow(32, false);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (rgb.pixelColor(x, y).lightness() < 110) darkRow[y] = true;
        QVERIFY(std::count(darkRow.begin(), darkRow.begin() + 16, true) >= 6);
        QVERIFY(std::count(darkRow.begin() + 16, darkRow.end(), true) >= 6);
        const auto firstDark = std::find(darkRow.begin(), darkRow.end(), true);
        const auto lastDark = std::find(darkRow.rbegin(), darkRow.rend(), true).base();
        QVERIFY(std::find(firstDark, lastDark, false) != lastDark);
    }

    // The Windows icon file beside it: one 8-bit 32 x 32 image, the same picture.
    void windowsIcon() {
        QFile file(QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/kestrane.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray d = file.readAll();
        QVERIFY(d.size() > 62);
        const auto u16 = [&d](int i) {
            return static_cast<int>(static_cast<unsigned char>(d[i])) |
                   (static_cast<int>(static_cast<unsigned char>(d[i + 1])) << 8);
        };
        QCOMPARE(u16(0), 0);
        QCOMPARE(u16(2), 1);   // an icon
        QCOMPARE(u16(4), 1);   // one image
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(d[6])), 32);
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(d[7])), 32);
        QCOMPARE(u16(12), 8);  // bits a pixel
        QCOMPARE(u16(22 + 14), 8);
        if (!QImageReader::supportedImageFormats().contains("ico")) QSKIP("no icon reader in this Qt");
        const QImage ico(file.fileName(), "ico");
        QCOMPARE(ico.size(), QSize(32, 32));
        QCOMPARE(ico.convertToFormat(QImage::Format_RGB32),
                 QImage(kestrane::panel::kWindowIconPath).convertToFormat(QImage::Format_RGB32));
    }

    // ------------------------------------------------------------ Windows strips

    // The Windows window carries the strips as uncompressed 24-bit BMP files
    // beside the PNGs; they must hold the very same pixels.
    void windowsStrips_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QSize>("size");
        QTest::newRow("digits") << "digits.bmp" << QString(kestrane::panel::kDigitStripPath) << QSize(396, 54);
        QTest::newRow("digits@2x") << "digits@2x.bmp" << QString(kestrane::panel::kDigitStrip2xPath) << QSize(792, 108);
        QTest::newRow("punctuation") << "punctuation.bmp" << QString(kestrane::panel::kPunctuationStripPath)
                                     << QSize(80, 54);
        QTest::newRow("punctuation@2x") << "punctuation@2x.bmp" << QString(kestrane::panel::kPunctuationStrip2xPath)
                                        << QSize(160, 108);
    }

    void windowsStrips() {
        QFETCH(QString, file);
        QFETCH(QString, resource);
        QFETCH(QSize, size);
        const QString path = QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/") + file;
        QFile bmp(path);
        QVERIFY2(bmp.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray d = bmp.read(54);
        QCOMPARE(d.size(), 54);
        const auto u16 = [&d](int i) {
            return static_cast<int>(static_cast<unsigned char>(d[i])) |
                   (static_cast<int>(static_cast<unsigned char>(d[i + 1])) << 8);
        };
        const auto s32 = [&u16](int i) { return static_cast<qint32>(u16(i) | (u16(i + 2) << 16)); };
        QCOMPARE(d.left(2), QByteArray("BM"));
        QCOMPARE(s32(14), 40);             // a plain bitmap header
        QCOMPARE(s32(18), size.width());
        QCOMPARE(s32(22), size.height());  // positive: bottom row first, as resource compilers expect
        QCOMPARE(u16(28), 24);
        QCOMPARE(s32(30), 0);              // uncompressed
        const QImage image(path, "bmp");
        QVERIFY(!image.isNull());
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), LoadResource(qPrintable(resource)));
    }

    // ------------------------------------------------------------ generator

    // The committed strips are what the generator draws from the geometry
    // now; a changed outline without regenerated pictures fails here.  The
    // icon's lettering depends on the machine's fonts, so only its size is
    // compared.
    void committedPicturesAreCurrent() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        generator.start(QStringLiteral(KESTRANE_DRAW_PICTURES), {folder.path()});
        QVERIFY2(generator.waitForStarted(-1), qPrintable(generator.errorString()));
        QVERIFY(generator.waitForFinished(-1));
        QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(generator.exitCode(), 0);

        const struct {
            const char* file;
            const char* resource;
        } strips[] = {{"digits.png", kestrane::panel::kDigitStripPath},
                      {"digits@2x.png", kestrane::panel::kDigitStrip2xPath},
                      {"punctuation.png", kestrane::panel::kPunctuationStripPath},
                      {"punctuation@2x.png", kestrane::panel::kPunctuationStrip2xPath}};
        const QDir dir(folder.path());
        for (const auto& strip : strips) {
            const QImage drawn(dir.filePath(QString::fromLatin1(strip.file)));
            QVERIFY2(!drawn.isNull(), strip.file);
            QVERIFY2(drawn.convertToFormat(QImage::Format_RGB32) == LoadResource(strip.resource),
                     qPrintable(QStringLiteral("%1 differs from what the generator draws; run "
                                               "panel/pictures/regenerate.sh")
                                    .arg(QString::fromLatin1(strip.file))));
        }
        for (const char* name : {"digits.bmp", "digits@2x.bmp", "punctuation.bmp", "punctuation@2x.bmp"}) {
            const QImage drawn(dir.filePath(QString::fromLatin1(name)), "bmp");
            const QImage committed(QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/") + QString::fromLatin1(name), "bmp");
            QVERIFY2(!drawn.isNull() && !committed.isNull(), name);
            QVERIFY2(drawn.convertToFormat(QImage::Format_RGB32) == committed.convertToFormat(QImage::Format_RGB32),
                     qPrintable(QStringLiteral("%1 differs from what the generator draws; run "
                                               "panel/pictures/regenerate.sh")
                                    .arg(QString::fromLatin1(name))));
        }
        const QImage icon(dir.filePath(QStringLiteral("kestrane.png")));
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        if (QImageReader::supportedImageFormats().contains("ico"))
            QCOMPARE(QImage(dir.filePath(QStringLiteral("kestrane.ico")), "ico").size(), QSize(32, 32));
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
