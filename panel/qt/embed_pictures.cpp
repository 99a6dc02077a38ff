// kestrane-embed-pictures: writes the panel's committed pictures as C++
// pixel tables, run by the build.
//
//   kestrane-embed-pictures OUTPUT.cpp RESOURCE_PATH=PICTURE_FILE...
//
// Each picture becomes a table of 32-bit pixels (0xffRRGGBB, rows top to
// bottom) in the program's read-only data, named by its resource path, so
// the window wraps it in a QImage as it is: no PNG is decoded at run time,
// and the pages of libpng and zlib are never touched.
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

bool WritePixels(QTextStream& out, int index, const QImage& image) {
    out << "alignas(64) const std::uint32_t kPixels" << index << "[] = {";
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((y * image.width() + x) % 8 == 0) out << "\n   ";
            out << " 0x" << QString::number(row[x] | 0xff000000u, 16) << "u,";
        }
    }
    out << "\n};\n\n";
    return out.status() == QTextStream::Ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kestrane-embed-pictures OUTPUT.cpp RESOURCE_PATH=PICTURE_FILE...\n");
        return 2;
    }
    QStringList paths;
    QString tables;
    QTextStream out(&tables);
    out << "// Written by kestrane-embed-pictures from the committed pictures; not to be edited.\n";
    out << "#include <cstdint>\n\n#include \"panel/qt/embedded_pictures.h\"\n\n";
    out << "namespace kestrane::panel {\nnamespace {\n\n";
    QList<QSize> sizes;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QImage image = equals > 0 ? QImage(argument.mid(equals + 1)) : QImage();
        if (image.isNull()) {
            std::fprintf(stderr, "kestrane-embed-pictures: cannot read the picture in \"%s\"\n", argv[i]);
            return 1;
        }
        paths << argument.left(equals);
        sizes << image.size();
        if (!WritePixels(out, i - 2, image.convertToFormat(QImage::Format_RGB32))) return 1;
    }
    out << "}  // namespace\n\nconst EmbeddedPicture kEmbeddedPictures[] = {\n";
    for (qsizetype i = 0; i < paths.size(); ++i) {
        out << "    {\"" << paths[i] << "\", " << sizes[i].width() << ", " << sizes[i].height() << ", kPixels" << i
            << "},\n";
    }
    out << "};\nconst int kEmbeddedPictureCount = " << paths.size() << ";\n\n}  // namespace kestrane::panel\n";
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(tables.toUtf8()) != tables.toUtf8().size()) {
        std::fprintf(stderr, "kestrane-embed-pictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
