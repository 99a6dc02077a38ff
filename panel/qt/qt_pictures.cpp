#include "panel/qt/qt_pictures.h"

#include <QtGlobal>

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

QPixmap LoadStrip(const QString& path, qreal devicePixelRatio) {
    if (devicePixelRatio > 1.0) {
        QPixmap sharp(DoubleResolutionPath(path));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    QPixmap plain(path);
    plain.setDevicePixelRatio(1.0);
    return plain;
}

}  // namespace kestrane::panel
