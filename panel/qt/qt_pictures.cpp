#include "panel/qt/qt_pictures.h"

#include <QImageReader>
#include <QtGlobal>

#include "panel/qt/embedded_pictures.h"

// The resource initialiser generated for pictures.qrc lives in the global
// namespace and must be called from there.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace kestrane::panel {

void LoadPictureResources() {
    static const bool registered = (RegisterPictures(), true);
    Q_UNUSED(registered);
}

QString DoubleResolutionPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) return path + QStringLiteral("@2x");  // no extension, or a hidden file's name
    QString twin = path;
    twin.insert(dot, QStringLiteral("@2x"));
    return twin;
}

namespace {

// A picture the program carries as pixels, wrapped as it lies in the
// program's read-only data: nothing decoded, nothing copied.
QImage EmbeddedImage(const QString& path) {
    for (int i = 0; i < kEmbeddedPictureCount; ++i) {
        const EmbeddedPicture& picture = kEmbeddedPictures[i];
        if (path != QLatin1String(picture.resourcePath)) continue;
        return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
                      picture.width * static_cast<int>(sizeof *picture.pixels), QImage::Format_RGB32);
    }
    return {};
}

// A picture among the resources not carried as pixels is read as a PNG, told
// the format and not to guess it: a guessing reader first asks every
// image-format plugin whether it reads the file, and so loads them all.
QPixmap ReadPicture(const QString& path) {
    const QImage embedded = EmbeddedImage(path);
    if (!embedded.isNull()) return QPixmap::fromImage(embedded);
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QPixmap LoadStrip(const QString& path, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        QPixmap sharp = ReadPicture(DoubleResolutionPath(path));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    QPixmap plain = ReadPicture(path);
    plain.setDevicePixelRatio(1.0);
    return plain;
}

QIcon WindowIcon() { return QIcon(ReadPicture(QString::fromLatin1(kWindowIconPath))); }

}  // namespace kestrane::panel
