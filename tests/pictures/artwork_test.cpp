// The panel's strips as the program carries them, plain and "@2x": their
// files and colours, the digit cells and the punctuation cells. The outlines
// come from segment_geometry.h; facts that do not depend on it (which
// segments a digit lights, how the digits compare, where the dots sit
// against the digits, how the two resolutions agree) are checked from the
// pixels alone.
#include "tests/pictures/pictures_support.h"

using namespace kestrane::testing;

class ArtworkTest : public QObject {
    Q_OBJECT

private:
    LoadedStrips strips_;

    const QImage& Digits(int scale) const { return strips_.Digits(scale); }
    const QImage& Punctuation(int scale) const { return strips_.Punctuation(scale); }

private slots:
    void initTestCase() {
        strips_.Load();
        for (int scale : pic::kScales) {
            QVERIFY(!Digits(scale).isNull());
            QVERIFY(!Punctuation(scale).isNull());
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
        const std::array<const char*, 11> expected = {"abcdef", "bc",  "abdeg",   "abcdg",  "bcfg", "acdfg",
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
                             qPrintable(
                                 QStringLiteral("cell %1 draws at %2,%3 where the 8 is dark").arg(cell).arg(x).arg(y)));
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
        if (lit)
            QVERIFY(litCount > 0);
        else
            QCOMPARE(litCount, 0);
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
};

QTEST_MAIN(ArtworkTest)
#include "artwork_test.moc"
