// The panel's pictures as the program loads them: strips for a device pixel
// ratio, the window icon, the Windows strips and icon, and that the
// committed pictures are what the generator draws.
#include "tests/pictures/pictures_support.h"

using namespace kestrane::testing;

// Qt Test runs initTestCase first and then each other test slot, once per row where a slot of the
// same name ending in _data fills a table. The loading tests compare the loader's results with the
// compiled-in PNGs. The Windows tests set files in the pictures source folder against those
// resources, and the last test runs the generator into a scratch folder and compares its output
// with both. No test leaves state for another, so beyond initTestCase their order does not matter.
class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // The later slots open resource paths directly through QImage and QFile, so the resources have
    // to be registered before any of them runs.
    void initTestCase() {
        kestrane::panel::LoadPictureResources();
        kestrane::panel::LoadPictureResources();  // a second call is harmless
    }

    // ------------------------------------------------------------ loading

    void loadStrip_data() {
        // The path column holds the plain name; expectedFile names the file whose pixels must come
        // back. The pixels column is in device pixels, and expectedRatio is what the pixmap must
        // report about itself, which need not be the ratio asked for.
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
        // A fractional ratio above 1 takes the sharper strip, marked 2.0 and not 1.25: 792 / 2.0
        // gives the plain 396 logical pixels, while 792 / 1.25 would give about 634.
        QTest::newRow("digits at 1.25") << digits << 1.25 << digits2x << QSize(792, 108) << 2.0;
        // There is no larger strip than @2x, so a ratio of 3 gets that one, still marked 2.0.
        QTest::newRow("digits at 3") << digits << 3.0 << digits2x << QSize(792, 108) << 2.0;
        // A ratio of 0 yields the plain strip marked 1.0; the 0 must not be passed on to the
        // pixmap.
        QTest::newRow("digits at 0") << digits << 0.0 << digits << QSize(396, 54) << 1.0;
        QTest::newRow("punctuation at 1") << punct << 1.0 << punct << QSize(80, 54) << 1.0;
        QTest::newRow("punctuation at 2") << punct << 2.0 << punct2x << QSize(160, 108) << 2.0;
        // Without an @2x file the loader falls back to the plain one and must mark it 1.0. Marked
        // 2.0, the 32 pixel icon would take only 16 logical pixels.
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
        // QImage equality also requires equal formats, and a pixmap's image may come back in
        // another format than the file's. Converting both sides leaves only the colours to
        // compare.
        QCOMPARE(strip.toImage().convertToFormat(QImage::Format_RGB32),
                 QImage(expectedFile).convertToFormat(QImage::Format_RGB32));
    }

    // At 2.0 neither the @2x name nor the plain one exists, so the fallback itself must also end
    // in a null pixmap.
    void loadStripMissing() {
        QVERIFY(kestrane::panel::LoadStrip(QStringLiteral(":/pictures/none.png"), 1.0).isNull());
        QVERIFY(kestrane::panel::LoadStrip(QStringLiteral(":/pictures/none.png"), 2.0).isNull());
    }

    void doubleResolutionPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digits") << QString(kestrane::panel::kDigitStripPath)
                                << QString(kestrane::panel::kDigitStrip2xPath);
        QTest::newRow("punctuation") << QString(kestrane::panel::kPunctuationStripPath)
                                     << QString(kestrane::panel::kPunctuationStrip2xPath);
        // Only the last dot of the file name starts the extension, so the suffix goes after "b.c".
        QTest::newRow("two dots") << QStringLiteral("a/b.c.png") << QStringLiteral("a/b.c@2x.png");
        QTest::newRow("no extension") << QStringLiteral("a/b") << QStringLiteral("a/b@2x");
        QTest::newRow("dot in folder") << QStringLiteral("a.d/b") << QStringLiteral("a.d/b@2x");
        // A leading dot belongs to the name and starts no extension; otherwise the result would be
        // "a/@2x.b".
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
        // The header is read by hand because it tells how the file is stored, whatever format the
        // image reader chooses to deliver.
        const PngHeader header = ReadPngHeader(path);
        QCOMPARE(header.colourType, 3);  // palette
        QCOMPARE(header.bitDepth, 8);
        const QImage icon(path);
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        QVERIFY(icon.colorCount() > 16);
        QVERIFY(icon.colorCount() <= 256);
        // For an indexed image this looks at the colour table, so one entry that is not opaque is
        // enough to fail.
        QVERIFY(!icon.hasAlphaChannel());

        const QImage rgb = icon.convertToFormat(QImage::Format_RGB32);
        // Counts the colours the pixels really use; the colour table checked above could hold
        // entries that no pixel refers to.
        QSet<QRgb> colours;
        int darkGrey = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = rgb.pixelColor(x, y);
                colours.insert(c.rgb());
                // Nearly equal channels mean grey: (60, 64, 58) has a spread of 6 and a red below
                // 100, so it counts, while (60, 80, 58) has a spread of 22 and does not.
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
        // The factor of 6 makes the comparison relative: if the main diagonal's ends differ by
        // 120, the other two corners must differ by less than 20.
        QVERIFY(distance(topRight, bottomLeft) * 6 < distance(topLeft, bottomRight));
        // Two lines of lettering: dark rows in the upper and in the lower half, clear rows between.
        QVector<bool> darkRow(32, false);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (rgb.pixelColor(x, y).lightness() < 110) darkRow[y] = true;
        QVERIFY(std::count(darkRow.begin(), darkRow.begin() + 16, true) >= 6);
        QVERIFY(std::count(darkRow.begin() + 16, darkRow.end(), true) >= 6);
        const auto firstDark = std::find(darkRow.begin(), darkRow.end(), true);
        // base() of the reverse iterator points one past the last dark row, so firstDark and
        // lastDark bound a half-open range.
        const auto lastDark = std::find(darkRow.rbegin(), darkRow.rend(), true).base();
        // With dark rows 5 to 12 and 19 to 26, the search over rows 5 to 26 stops at row 13. One
        // solid block from 5 to 26 would return lastDark and fail.
        QVERIFY(std::find(firstDark, lastDark, false) != lastDark);
    }

    // The Windows icon file beside it: one 8-bit 32 x 32 image, the same picture.
    void windowsIcon() {
        QFile file(QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/kestrane.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray d = file.readAll();
        // An icon file starts with a 6-byte header, a 16-byte entry for each image and, here, a
        // 40-byte bitmap header: 62 bytes. The check keeps the fixed offsets below within the
        // data.
        QVERIFY(d.size() > 62);
        // Low byte first. The step through unsigned char matters where char is signed, as a byte
        // of 128 or more would otherwise turn negative.
        const auto u16 = [&d](int i) {
            return static_cast<int>(static_cast<unsigned char>(d[i])) |
                   (static_cast<int>(static_cast<unsigned char>(d[i + 1])) << 8);
        };
        QCOMPARE(u16(0), 0);
        QCOMPARE(u16(2), 1);  // an icon
        QCOMPARE(u16(4), 1);  // one image
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(d[6])), 32);
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(d[7])), 32);
        QCOMPARE(u16(12), 8);  // bits a pixel
        // With a single entry the image data begins at 22, and its bitmap header keeps the bit
        // depth 14 bytes in. It must agree with the depth given in the entry.
        QCOMPARE(u16(22 + 14), 8);
        // The icon reader is an optional Qt plugin. The header checks above do not need it and
        // have already run by this point.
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
        // Qt Test stores a bare string literal as a QString, which is why the literals fit the
        // QString column.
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
        // The folder macro must expand to a string literal, since it is joined to "/" at compile
        // time.
        const QString path = QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/") + file;
        QFile bmp(path);
        QVERIFY2(bmp.open(QIODevice::ReadOnly), qPrintable(path));
        // 54 bytes are the 14-byte file header and the 40-byte bitmap header, so the offsets below
        // count from the start of the file.
        const QByteArray d = bmp.read(54);
        QCOMPARE(d.size(), 54);
        const auto u16 = [&d](int i) {
            return static_cast<int>(static_cast<unsigned char>(d[i])) |
                   (static_cast<int>(static_cast<unsigned char>(d[i + 1])) << 8);
        };
        // Joins two little-endian halves: the bytes 18 03 00 00 in hex give 0x0318, which is 792.
        const auto s32 = [&u16](int i) { return static_cast<qint32>(u16(i) | (u16(i + 2) << 16)); };
        QCOMPARE(d.left(2), QByteArray("BM"));
        QCOMPARE(s32(14), 40);  // a plain bitmap header
        QCOMPARE(s32(18), size.width());
        QCOMPARE(s32(22), size.height());  // positive: bottom row first, as resource compilers expect
        QCOMPARE(u16(28), 24);
        QCOMPARE(s32(30), 0);  // uncompressed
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
        // The generator writes here, so the committed pictures stay untouched; the folder is
        // removed when the test returns, whether it passes or fails.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess generator;
        // Passes the generator's error output on to the test's own, so that its messages can be
        // read when a run fails.
        generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        generator.start(QStringLiteral(KESTRANE_DRAW_PICTURES), {folder.path()});
        // A time of -1 waits without limit, so a slow machine cannot fail the test.
        QVERIFY2(generator.waitForStarted(-1), qPrintable(generator.errorString()));
        QVERIFY(generator.waitForFinished(-1));
        // The exit code has a meaning only after a normal exit, hence this order.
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
            // Compares pixels and not file bytes, so a PNG compressed differently still passes.
            // The other side is the resource built into this test, not the file in the source
            // folder.
            QVERIFY2(drawn.convertToFormat(QImage::Format_RGB32) == LoadResource(strip.resource),
                     qPrintable(QStringLiteral("%1 differs from what the generator draws; run "
                                               "panel/pictures/regenerate.sh")
                                    .arg(QString::fromLatin1(strip.file))));
        }
        for (const char* name : {"digits.bmp", "digits@2x.bmp", "punctuation.bmp", "punctuation@2x.bmp"}) {
            const QImage drawn(dir.filePath(QString::fromLatin1(name)), "bmp");
            const QImage committed(QStringLiteral(KESTRANE_PICTURES_SOURCE_DIR "/") + QString::fromLatin1(name), "bmp");
            // Two null images compare equal, so without this check a file missing on both sides
            // would pass.
            QVERIFY2(!drawn.isNull() && !committed.isNull(), name);
            QVERIFY2(drawn.convertToFormat(QImage::Format_RGB32) == committed.convertToFormat(QImage::Format_RGB32),
                     qPrintable(QStringLiteral("%1 differs from what the generator draws; run "
                                               "panel/pictures/regenerate.sh")
                                    .arg(QString::fromLatin1(name))));
        }
        const QImage icon(dir.filePath(QStringLiteral("kestrane.png")));
        // An icon that failed to load has an empty size and is caught here.
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(icon.format(), QImage::Format_Indexed8);
        // A plain condition and not QSKIP, which would report the whole test as skipped after its
        // comparisons had passed.
        if (QImageReader::supportedImageFormats().contains("ico"))
            QCOMPARE(QImage(dir.filePath(QStringLiteral("kestrane.ico")), "ico").size(), QSize(32, 32));
    }
};

// QPixmap needs a GUI application object, which this macro creates before running the tests. The
// .moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
