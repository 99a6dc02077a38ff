// kestrane-draw-pictures: draws the panel's pictures into a folder.
//
//   kestrane-draw-pictures OUTPUT_DIR
//
// writes digits.png, digits@2x.png, punctuation.png, punctuation@2x.png
// (24-bit RGB), the same four strips as 24-bit BMP files for the Windows
// window's resources, kestrane.png (32 x 32, indexed, 256 colours at most) and
// kestrane.ico (the same icon, 8-bit, for the Windows build).  The outlines come from
// segment_geometry.h.  The program is built with the project but not run by
// the build: panel/pictures/regenerate.sh reruns it into that folder and the output is
// committed, so the pictures in the program never depend on the fonts of the
// machine that builds it.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panel/pictures/segment_geometry.h"

namespace {

namespace pic = kestrane::panel::pictures;

QColor ToQColor(pic::Rgb c) { return QColor(c.red, c.green, c.blue); }

QPolygonF ToPolygon(const pic::Shape& shape, double dx) {
    QPolygonF polygon;
    for (std::size_t i = 0; i < shape.cornerCount; ++i) polygon << QPointF(shape.corners[i].x + dx, shape.corners[i].y);
    return polygon;
}

// One tile of the hatching of unlit segments; the painter repeats it from the
// cell's corner, so every cell carries the same pattern.
QImage HatchTile(int scale) {
    const pic::Hatch hatch = pic::HatchFor(scale);
    QImage tile(hatch.period, hatch.period, QImage::Format_RGB32);
    for (int y = 0; y < hatch.period; ++y)
        for (int x = 0; x < hatch.period; ++x)
            tile.setPixelColor(x, y,
                               ToQColor(pic::IsHatchPixel(x, y, scale) ? pic::kHatchColour : pic::kBackgroundColour));
    return tile;
}

// Fills one shape of a cell whose left edge is at cellLeft: solid cyan when
// lit, hatched when not.  No anti-aliasing: a strip holds exactly three
// colours, so a lit pixel is always pure cyan and the seams stay black.
void FillShape(QPainter& painter, const pic::Shape& shape, int cellLeft, bool lit, const QBrush& hatch) {
    if (lit) {
        painter.setBrush(ToQColor(pic::kLitColour));
    } else {
        painter.setBrush(hatch);
        painter.setBrushOrigin(cellLeft, 0);
    }
    painter.drawPolygon(ToPolygon(shape, cellLeft));
}

QImage NewStrip(int width, int height) {
    QImage strip(width, height, QImage::Format_RGB32);
    strip.fill(ToQColor(pic::kBackgroundColour));
    return strip;
}

// A strip drawn without antialiasing, each cell's shapes filled by
// drawCells(painter, hatch).
template <typename DrawCells>
QImage DrawStrip(int width, int height, int scale, DrawCells drawCells) {
    QImage strip = NewStrip(width, height);
    const QBrush hatch(HatchTile(scale));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    drawCells(painter, hatch);
    painter.end();
    return strip.convertToFormat(QImage::Format_RGB888);
}

QImage DrawDigitStrip(int scale) {
    return DrawStrip(pic::DigitStripWidth(scale), pic::DigitStripHeight(scale), scale,
                     [scale](QPainter& painter, const QBrush& hatch) {
                         for (int cell = 0; cell < pic::kDigitCellCount; ++cell) {
                             const int left = cell * pic::kDigitCellWidth * scale;
                             for (pic::Segment segment : pic::kSegments)
                                 FillShape(painter, pic::SegmentShape(segment, scale), left, pic::IsLit(cell, segment),
                                           hatch);
                         }
                     });
}

QImage DrawPunctuationStrip(int scale) {
    return DrawStrip(pic::PunctuationStripWidth(scale), pic::PunctuationStripHeight(scale), scale,
                     [scale](QPainter& painter, const QBrush& hatch) {
                         for (int cell = 0; cell < pic::kPunctuationCellCount; ++cell) {
                             const int left = cell * pic::kPunctuationCellWidth * scale;
                             const pic::MarkShapes mark = pic::MarkShape(pic::MarkOfCell(cell), scale);
                             for (std::size_t i = 0; i < mark.count; ++i)
                                 FillShape(painter, mark.shapes[i], left, pic::IsMarkLit(cell), hatch);
                         }
                     });
}

// ---------------------------------------------------------------- icon

constexpr int kIconSize = 32;
const QColor kIconTopLeft(255, 240, 185);      // pale straw
const QColor kIconBottomRight(170, 215, 250);  // pale sky blue
const QColor kIconLettering(64, 64, 64);       // dark grey
const QString kIconLines[2] = {QStringLiteral("UHF"), QStringLiteral("TX")};
constexpr int kLetteringLevels = 4;  // coverage steps of the lettering's edges, 0 = none

QColor Mix(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The largest bold font whose two lines fit the icon.
QFont LetteringFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    for (int pixels = 18; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        int height = 0;
        int width = 0;
        for (const QString& line : kIconLines) {
            const QRect box = metrics.tightBoundingRect(line);
            width = std::max(width, box.width());
            height += box.height();
        }
        if (width <= kIconSize - 4 && height <= kIconSize - 7) break;
    }
    return font;
}

// Coverage of the lettering, 0..255 per pixel: each line is centred in its
// half of the icon by its tight bounding box.
QImage LetteringCoverage() {
    QImage canvas(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::white);
    const QFont font = LetteringFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int half = kIconSize / 2;
    for (int line = 0; line < 2; ++line) {
        const QRect box = metrics.tightBoundingRect(kIconLines[line]);
        const int x = (kIconSize - box.width()) / 2 - box.left();
        const int top = line * half + (half - box.height() + 1) / 2 + (line == 0 ? 1 : -1);
        painter.drawText(QPoint(x, top - box.top()), kIconLines[line]);
    }
    painter.end();
    return canvas;
}

QImage DrawIcon() {
    const QImage coverage = LetteringCoverage();
    QImage full(kIconSize, kIconSize, QImage::Format_RGB32);
    const double diagonal = 2.0 * (kIconSize - 1);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const QColor ground = Mix(kIconTopLeft, kIconBottomRight, (x + y) / diagonal);
            const int alpha = qAlpha(coverage.pixel(x, y));
            const int level = static_cast<int>(std::lround(alpha * (kLetteringLevels - 1) / 255.0));
            full.setPixelColor(x, y, Mix(ground, kIconLettering, level / double(kLetteringLevels - 1)));
        }
    }
    // 63 ground colours, each mixed with the lettering in at most three
    // steps: well within 256, so the indexed picture is exact.
    QVector<QRgb> palette;
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) palette << full.pixel(x, y);
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    QImage icon(kIconSize, kIconSize, QImage::Format_Indexed8);
    icon.setColorTable(palette);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            const auto at = std::lower_bound(palette.cbegin(), palette.cend(), full.pixel(x, y));
            icon.setPixel(x, y, static_cast<uint>(at - palette.cbegin()));
        }
    return icon;
}

bool Write(const QImage& image, const QDir& folder, const QString& name, const QByteArray& format) {
    const QString path = folder.filePath(name);
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        QTextStream(stderr) << "cannot write " << path << ": " << writer.errorString() << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

// Writes an indexed picture as a Windows icon file holding one 8-bit image
// (256-colour palette, all pixels opaque).  Qt's own icon writer would store
// it as 32-bit colour.
bool WriteIndexedIcon(const QImage& icon, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (icon.format() != QImage::Format_Indexed8 || icon.width() > 256 || icon.height() > 256 ||
        icon.colorCount() > 256) {
        QTextStream(stderr) << "cannot write " << path << ": not a small 256-colour picture\n";
        return false;
    }
    const int width = icon.width();
    const int height = icon.height();
    const int pixelStride = (width + 3) / 4 * 4;   // rows padded to 32 bits
    const int maskStride = (width + 31) / 32 * 4;  // one bit a pixel, padded to 32 bits
    const quint32 imageBytes = static_cast<quint32>(40 + 256 * 4 + (pixelStride + maskStride) * height);

    QByteArray data;
    const auto u8 = [&data](int v) { data.append(static_cast<char>(v & 0xff)); };
    const auto u16 = [&u8](quint32 v) {
        u8(static_cast<int>(v));
        u8(static_cast<int>(v >> 8));
    };
    const auto u32 = [&u16](quint32 v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    u16(0);  // icon directory: reserved, type 1 (icon), one image
    u16(1);
    u16(1);
    u8(width % 256);  // directory entry: 256 is stored as 0
    u8(height % 256);
    u8(0);  // palette size: 0 means 256
    u8(0);
    u16(1);  // planes
    u16(8);  // bits a pixel
    u32(imageBytes);
    u32(6 + 16);  // the image follows the one entry
    u32(40);      // bitmap header; the height covers the colour rows and the mask rows
    u32(static_cast<quint32>(width));
    u32(static_cast<quint32>(2 * height));
    u16(1);
    u16(8);
    u32(0);  // uncompressed
    u32(static_cast<quint32>((pixelStride + maskStride) * height));
    u32(0);
    u32(0);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i) {  // palette as blue, green, red, 0
        const QRgb c = i < icon.colorCount() ? icon.color(i) : qRgb(0, 0, 0);
        u8(qBlue(c));
        u8(qGreen(c));
        u8(qRed(c));
        u8(0);
    }
    for (int y = height - 1; y >= 0; --y) {  // colour rows, bottom row first
        for (int x = 0; x < pixelStride; ++x) u8(x < width ? icon.pixelIndex(x, y) : 0);
    }
    data.append(QByteArray(maskStride * height, '\0'));  // transparency mask: every pixel opaque

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        QTextStream(stderr) << "cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Fonts need a GUI application, but no screen: draw off screen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: kestrane-draw-pictures OUTPUT_DIR\n";
        return 2;
    }
    QDir folder(args.at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        QTextStream(stderr) << "cannot create " << folder.path() << '\n';
        return 1;
    }

    bool ok = true;
    for (int scale : pic::kScales) {
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        const QImage digits = DrawDigitStrip(scale);
        const QImage punctuation = DrawPunctuationStrip(scale);
        for (const char* format : {"png", "bmp"}) {
            const QString extension = QString::fromLatin1(format);
            ok = Write(digits, folder, QStringLiteral("digits%1.%2").arg(suffix, extension), format) && ok;
            ok = Write(punctuation, folder, QStringLiteral("punctuation%1.%2").arg(suffix, extension), format) && ok;
        }
    }
    const QImage icon = DrawIcon();
    ok = Write(icon, folder, QStringLiteral("kestrane.png"), "png") && ok;
    ok = WriteIndexedIcon(icon, folder, QStringLiteral("kestrane.ico")) && ok;
    return ok ? 0 : 1;
}
