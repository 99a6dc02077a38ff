// The panel's pictures, carried in the program through Qt's resource system:
// the digit strip and the punctuation strip of the channel display (each also
// drawn at double resolution for screens with a device pixel ratio of 2) and
// the window icon.  Nothing is read from files at run time.
// Every picture is a PNG among the resources. The ones a screen at ratio 1
// shows (the plain strips and the icon) are also pixel tables, written by
// the build from the same files (embedded_pictures.h), that LoadStrip() and
// WindowIcon() show as they are, with nothing decoded; a path without a table
// (the "@2x" strips) is read as a PNG with Qt's own reader: no image-format
// plugin is loaded to guess the format.
//
// Call LoadPictureResources() once, before the first use of a path below
// (the window does it when it is built; the tests at start).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kestrane::panel {

// Resource paths.  The "@2x" files hold the same artwork drawn at twice the
// resolution; LoadStrip() picks them.
inline constexpr char kDigitStripPath[] = ":/pictures/digits.png";                  // 396 x 54, RGB888
inline constexpr char kDigitStrip2xPath[] = ":/pictures/digits@2x.png";             // 792 x 108, RGB888
inline constexpr char kPunctuationStripPath[] = ":/pictures/punctuation.png";       // 80 x 54, RGB888
inline constexpr char kPunctuationStrip2xPath[] = ":/pictures/punctuation@2x.png";  // 160 x 108
inline constexpr char kWindowIconPath[] = ":/pictures/kestrane.png";                // 32 x 32, 256 colours (indexed)

// Registers the compiled-in pictures with Qt's resource system.  Safe to call
// more than once; only the first call does anything.
void LoadPictureResources();

// The "@2x" twin of a picture path: ":/pictures/digits.png" gives
// ":/pictures/digits@2x.png".  A path without an extension gets "@2x" at the end.
QString DoubleResolutionPath(const QString& path);

// Loads a picture strip for a screen of the given device pixel ratio.  When
// the ratio is above 1 it loads the "@2x" file and marks it with a device
// pixel ratio of 2, so the pixmap's logical size stays that of the plain
// strip (396 x 54 for the digits) and its cells cut at the same logical
// places; QPixmap(path) alone would always give the plain file.  When the
// ratio is 1 or below, or the "@2x" file is missing, it loads the plain file
// with a device pixel ratio of 1.  Returns a null pixmap when neither loads.
QPixmap LoadStrip(const QString& path, qreal devicePixelRatio);

// The window icon from kWindowIconPath.
QIcon WindowIcon();

}  // namespace kestrane::panel
