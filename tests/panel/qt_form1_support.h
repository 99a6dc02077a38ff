// Shared by the tests of the Qt window Form1 on the emulated module: the
// panel, its controls by name, the cell each display element shows, the
// form's places in pixels and the operator's actions.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "panel/form/form_description.h"
#include "panel/qt/qt_form1.h"
#include "panel/qt/qt_picture_clip.h"
#include "tests/panel/emulator_tool.h"
#include "tests/support/clock_elements.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::testing {

using panel::Form1;
using panel::PictureClip;
namespace form = panel::form;

// The emulated module keeps its state in a scratch folder of the test's own;
// read by the module at its first call, and by its tool.
inline void UseScratchEmulator(const QTemporaryDir& stateFolder) {
    QVERIFY(stateFolder.isValid());
    qputenv("AVR309_EMULATOR_DIR", QFile::encodeName(stateFolder.path()));
}

// Cells of the display as the tests name them: a digit cell 0..10, or the
// decimal point.
constexpr int kPointCell = -1;

struct Panel {
    usb::binding::Avr309Library module;
    Form1 form{module};
};

// A place of the form in the window's pixels.
inline QRect Pixels(const form::Rect& place) { return QRect(place.left, place.top, place.width, place.height); }
inline QRect PlaceOf(const form::Control& control) { return Pixels(form::Scaled(control.place, form::Px)); }
inline QRect ClockElementPlace(int element) { return Pixels(form::DisplayElementPlace(element, form::Px)); }

template <typename T = QWidget>
inline T* Control(Form1& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qWarning("no control %s", name);
    return control;
}

inline QImage PictureOf(const QLabel* view) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return view->pixmap().toImage();
#else
    return view->pixmap(Qt::ReturnByValue).toImage();
#endif
}

inline QImage ExpectedCell(Form1& form, int cell) {
    if (cell == kPointCell) return Control<PictureClip>(form, "clpPunctuation")->Cell(0).toImage();
    return Control<PictureClip>(form, "clpDigits")->Cell(cell).toImage();
}

// Which cell each display element shows, found by comparing its picture with
// every cell the clippers can give; -2 when it matches none.
inline QList<int> ShownCells(Form1& form) {
    QList<int> shown;
    for (int i = 0; i < ClockElementCount(form); ++i) {
        const QImage picture = PictureOf(ClockElement(form, i));
        int match = -2;
        for (int cell = kPointCell; cell <= 10 && match == -2; ++cell) {
            if (picture == ExpectedCell(form, cell)) match = cell;
        }
        shown << match;
    }
    return shown;
}

inline QString DigitsShown(Form1& form) {
    QString digits;
    const QList<int> shown = ShownCells(form);
    for (int i = 0; i < 2 && i < shown.size(); ++i) digits += QString::number(shown[i]);
    return digits;
}

inline QString StatusText(Form1& form) { return Control<QLabel>(form, "status")->text(); }

// Shows the loaded window and lets the first tick complete start-up.
inline void ShowAndAwaitFirstTick(Panel& panel) {
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));
    QTRY_COMPARE(StatusText(panel.form), QStringLiteral("OFF"));
}

// One operator action of a test table.
inline void Act(Form1& form, const QString& action) {
    if (action == QLatin1String("power")) {
        QTest::mouseClick(Control(form, "Power_sw"), Qt::LeftButton);
    } else if (action == QLatin1String("up")) {
        QTest::mouseClick(Control(form, "UP"), Qt::LeftButton);
    } else if (action == QLatin1String("down")) {
        QTest::mouseClick(Control(form, "down"), Qt::LeftButton);
    } else if (action == QLatin1String("testbar")) {
        QTest::mouseClick(Control(form, "Test_SW"), Qt::LeftButton);
    } else if (action.startsWith(QLatin1String("drag:"))) {
        Control<QSlider>(form, "tuner")->setValue(action.mid(5).toInt());
    } else if (action == QLatin1String("key:End")) {
        QTest::keyClick(Control(form, "tuner"), Qt::Key_End);
    } else if (action == QLatin1String("key:Home")) {
        QTest::keyClick(Control(form, "tuner"), Qt::Key_Home);
    } else if (action == QLatin1String("key:Right")) {
        QTest::keyClick(Control(form, "tuner"), Qt::Key_Right);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
}

}  // namespace kestrane::testing
