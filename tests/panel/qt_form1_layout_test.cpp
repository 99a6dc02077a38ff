// The Qt window Form1 on the emulated module: its controls as the form lays
// them out, the window, the timer, the tab order, the channel display and
// its fit, sharp on scaled screens.

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>

#include "tests/panel/qt_form1_support.h"

using namespace kestrane::testing;

// Builds the real window for each test and compares its widgets, pixel for pixel where pictures
// matter, with the places the form description gives and with fixed numbers. Most tests load the
// form first, since the load reads the channel record and builds the three-element display; the
// timer is checked without it. Tests that need focus, real visibility or the screen's pixel ratio
// also show the window and wait for it. The emulator's state folder is shared by the whole run, so
// it is reset before each test and each data row.
class Form1LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, and init before every test function and data
    // row.
    void initTestCase() { UseScratchEmulator(stateFolder_); }
    void init() { ResetEmulator(); }

    void controls_data();
    void controls();
    void window();
    void timer();
    void tabCycle();
    void pictureHolders();
    void displayAfterLoad_data();
    void displayAfterLoad();
    void fittedWindowHoldsEveryControl();
    void sharpDisplay();
    void creditLineOnTheRealModule();

private:
    // A member so that the folder lasts as long as the test object; QTemporaryDir deletes it on
    // destruction.
    QTemporaryDir stateFolder_;
};

// Each row must stream its values in the order of these columns. Where family is empty, the size
// and style values only fill their columns and are not compared.
void Form1LayoutTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("family");  // empty: the window's own font
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QRect>("geometry");  // pixels, twips / 15
    QTest::addColumn<bool>("visible");

    // canonicalFilePath resolves links and returns an empty string when the file does not exist,
    // so the library must lie beside the test executable for the Label1 row to mean anything.
    const QString library =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/libAVR309.so")).canonicalFilePath();
    // clang-format off
    QTest::newRow("UP") << "UP" << "QPushButton" << "+" << "Up" << "Arial" << 8.25 << false << false
                        << PlaceOf(form::kUp) << true;
    QTest::newRow("down") << "down" << "QPushButton" << "-" << "Down" << "Arial" << 8.25 << false << false
                          << PlaceOf(form::kDown) << true;
    QTest::newRow("Power_sw") << "Power_sw" << "QPushButton" << "POWER" << "ON/OFF :)" << "" << 0.0 << false << false
                              << PlaceOf(form::kPowerSw) << true;
    QTest::newRow("tuner") << "tuner" << "QSlider" << "" << "Fine Tuning" << "" << 0.0 << false << false
                           << PlaceOf(form::kTuner) << true;
    QTest::newRow("Test_SW") << "Test_SW" << "QCheckBox" << "TEST BAR" << "Test Bar Switch" << "" << 0.0 << false
                             << false << PlaceOf(form::kTestSw) << true;
    // The strips are hidden sources of pictures: 80 pixels are eight punctuation cells of 10, and
    // the 396 of the next row are eleven digit cells of 36.
    QTest::newRow("imgPunctuation") << "imgPunctuation" << "QLabel" << "" << "" << "" << 0.0 << false << false
                                    << QRect(0, 0, 80, 54) << false;
    QTest::newRow("imgDigits") << "imgDigits" << "QLabel" << "" << "" << "" << 0.0 << false << false
                               << QRect(0, 0, 396, 54) << false;
    QTest::newRow("Label2") << "Label2" << "QLabel" << "CHANNEL" << "" << "Verdana" << 8.25 << false << false
                            << PlaceOf(form::kLabel2) << true;
    // The index in brackets is part of the row's key: controls() reads it to pick the display
    // element.
    QTest::newRow("imgClock(0)") << "imgClock(0)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(0) << true;
    QTest::newRow("imgClock(1)") << "imgClock(1)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(1) << true;
    QTest::newRow("imgClock(2)") << "imgClock(2)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(2) << true;
    // The build tree's module library is our emulator, and Label1 says so.
    QTest::newRow("Label1") << "Label1" << "QLabel" << "EMULATOR" << library << "Verdana Ref" << 9.75 << true
                            << true << PlaceOf(form::kLabel1) << true;
    // The space at the end of the tooltip counts, as the comparison is exact. "WAIT" holds because
    // no tick has come yet.
    QTest::newRow("status") << "status" << "QLabel" << "WAIT" << "TX's Status " << "Verdana Ref" << 9.0 << true
                            << false << PlaceOf(form::kStatus) << true;
    // clang-format on
}

// Every control as laid out, right after the load and before the first tick.
void Form1LayoutTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(QString, family);
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);

    // No events are processed between the load and the checks, so the timer cannot fire and change
    // the status. ShowModuleLibrary has to run first because it sets Label1's text and tooltip.
    Panel panel;
    panel.form.Load();
    panel.form.ShowModuleLibrary(panel.module.LoadedPath(), panel.module.IsEmulator());

    // "imgClock(" is nine characters long, so mid(9, 1) is the index; this works for one digit
    // only.
    QWidget* control = name.startsWith(QLatin1String("imgClock(")) ? ClockElement(panel.form, name.mid(9, 1).toInt())
                                                                   : panel.form.findChild<QWidget*>(name);
    // Leaves the test here on a missing control, before the pointer is used.
    QVERIFY(control != nullptr);
    // The class name must match exactly, so a subclass with its own Q_OBJECT would fail this even
    // if it behaved the same.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    // Captions are compared for buttons, the check box among them, and for labels; a slider has no
    // text to compare.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), caption);
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), caption);
    QCOMPARE(control->toolTip(), tooltip);
    if (family.isEmpty()) {
        QCOMPARE(control->font(), panel.form.font());
    } else {
        QCOMPARE(control->font().family(), family);
        QCOMPARE(control->font().pointSizeF(), pointSize);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(control->font().italic(), italic);
    }
    QCOMPARE(control->geometry(), geometry);
    // The form is not shown in this test, so isVisible would be false for all of them; isVisibleTo
    // asks whether the control would appear once the form does.
    QCOMPARE(control->isVisibleTo(&panel.form), visible);
}

void Form1LayoutTest::window() {
    Panel panel;
    // Set before the load to prove that loading resizes the window without moving it.
    const QPoint place(40, 30);
    panel.form.move(place);
    panel.form.Load();

    QCOMPARE(panel.form.windowTitle(), QStringLiteral("Kestrane"));
    QVERIFY(!panel.form.windowIcon().isNull());
    QVERIFY(panel.form.findChildren<QMenuBar*>().isEmpty());
    QCOMPARE(panel.form.pos(), place);
    // Client area 5295 x 1935 twips, fixed.
    QCOMPARE(panel.form.size(), QSize(353, 129));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(panel.form.minimumSize(), panel.form.size());
    QCOMPARE(panel.form.maximumSize(), panel.form.size());

    const QLabel* status = Control<QLabel>(panel.form, "status");
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const auto* testBar = Control<QCheckBox>(panel.form, "Test_SW");
    QVERIFY(!testBar->isChecked());

    const auto* tuner = Control<QSlider>(panel.form, "tuner");
    QCOMPARE(tuner->orientation(), Qt::Horizontal);
    QCOMPARE(tuner->minimum(), 0);
    QCOMPARE(tuner->maximum(), 7);
    QCOMPARE(tuner->value(), 3);
    QCOMPARE(tuner->singleStep(), 1);
    // With a page step of 1, Page Up and Page Down move no further than an arrow key.
    QCOMPARE(tuner->pageStep(), 1);
}

void Form1LayoutTest::timer() {
    Panel panel;
    const auto* timer = panel.form.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());  // from creation, before the load
    QCOMPARE(timer->interval(), 127);
    // Qt's default coarse timer may be off by about 5 percent, some 6 ms of these 127; a precise
    // one keeps to the millisecond.
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(!timer->isSingleShot());
}

// Walks the focus ring once round with the Tab key, starting from the control that has focus when
// the window opens.
void Form1LayoutTest::tabCycle() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    panel.form.activateWindow();
    // Without an active window focusWidget() is null and the key presses would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&panel.form));

    // The first name comes again at the end, so five Tabs across five controls also prove that the
    // ring closes.
    const QStringList cycle{"Test_SW", "tuner", "Power_sw", "down", "UP", "Test_SW"};
    // The null check turns a missing focus into a failed comparison instead of a crash.
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), cycle.front());
    for (int i = 1; i < cycle.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), cycle[i]);
    }
}

namespace {

// The clip's cells are the strip cut into that many columns, and there is no cell beyond them.
void CompareCuts(const PictureClip& clip, const QImage& strip, int columns) {
    QVERIFY2(clip.Cell(columns).isNull(), "a cell beyond the columns");
    // Cells are cut by whole pixels: in a 396-pixel digit strip the width is 36, and column 4
    // begins at 144.
    const int width = strip.width() / columns;
    for (int column = 0; column < columns; ++column) {
        QVERIFY2(!clip.Cell(column).isNull(), qPrintable(QStringLiteral("no cell %1").arg(column)));
        QCOMPARE(clip.Cell(column).toImage(), strip.copy(column * width, 0, width, strip.height()));
    }
}

}  // namespace

// The clips are empty until the load cuts the strips into them, so both states are checked on the
// same objects.
void Form1LayoutTest::pictureHolders() {
    Panel panel;
    auto* digits = Control<PictureClip>(panel.form, "clpDigits");
    auto* punctuation = Control<PictureClip>(panel.form, "clpPunctuation");
    QVERIFY(digits->Cell(0).isNull());  // no picture until the build
    QVERIFY(punctuation->Cell(0).isNull());

    panel.form.Load();
    CompareCuts(*digits, PictureOf(Control<QLabel>(panel.form, "imgDigits")), 11);
    // A failed check inside CompareCuts returns from that helper alone, so the test has to ask
    // before going on.
    if (QTest::currentTestFailed()) return;
    CompareCuts(*punctuation, PictureOf(Control<QLabel>(panel.form, "imgPunctuation")), 8);
}

// Channels run from 21 to 69, and a record outside is shown as the nearer limit. The bytes \xff
// are not digits at all, and that record gives 21.
void Form1LayoutTest::displayAfterLoad_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("digits");

    QTest::newRow("45") << QByteArray("45") << "45";
    QTest::newRow("69") << QByteArray("69") << "69";
    QTest::newRow("07 clamps to 21") << QByteArray("07") << "21";
    QTest::newRow("99 clamps to 69") << QByteArray("99") << "69";
    QTest::newRow("erased record loads 21") << QByteArray("\xff\xff") << "21";
}

void Form1LayoutTest::displayAfterLoad() {
    QFETCH(QByteArray, record);
    QFETCH(QString, digits);

    // Must come before the load, which is when the record is read.
    StoreChannelRecord(record);
    Panel panel;
    panel.form.Load();
    QCOMPARE(ClockElementCount(panel.form), 3);
    QCOMPARE(DigitsShown(panel.form), digits);
    // Two digits fill the first two elements, so the third still shows the point.
    QCOMPARE(ShownCells(panel.form).last(), kPointCell);
}

void Form1LayoutTest::fittedWindowHoldsEveryControl() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));

    int right = 0;
    int bottom = 0;
    // Direct children only, because geometry is relative to the parent; a deeper widget's
    // rectangle could not be compared with the form's.
    for (const QWidget* child : panel.form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The hidden digit strip is 396 pixels wide, more than the window's 353, so counting it
        // would break the fit.
        if (!child->isVisible()) continue;
        QVERIFY2(panel.form.rect().contains(child->geometry()), qPrintable(child->objectName()));
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge
        // just past it.
        right = std::max(right, child->geometry().right() + 1);
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    // 120 twips kept free right of and below the controls.
    QCOMPARE(panel.form.width() - right, 8);
    QCOMPARE(panel.form.height() - bottom, 8);
}

// On a scaled screen the cells come from the double-size strips: twice the
// device pixels in the same logical size.
void Form1LayoutTest::sharpDisplay() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));

    // Any ratio above 1, be it 1.25 or 3, uses the double strips, so the pictures have a ratio of
    // 1 or 2, not the screen's own.
    const qreal expectedRatio = panel.form.devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
    const QList<QSize> logicalSizes{QSize(36, 54), QSize(36, 54), QSize(10, 54)};
    for (int i = 0; i < 3; ++i) {
        const QLabel* element = ClockElement(panel.form, i);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // QLabel::pixmap() returns the picture by value in Qt 6; in Qt 5 the plain call returns a
        // pointer, so the branch below asks for the value overload.
        const QPixmap picture = element->pixmap();
#else
        const QPixmap picture = element->pixmap(Qt::ReturnByValue);
#endif
        QCOMPARE(picture.devicePixelRatio(), expectedRatio);
        // QPixmap::size() counts device pixels: a digit of 36 x 54 must hold 72 x 108 at ratio 2,
        // while the label keeps 36 x 54.
        QCOMPARE(picture.size(), logicalSizes[i] * expectedRatio);
        QCOMPARE(element->size(), logicalSizes[i]);
    }
    QCOMPARE(panel.form.size(), QSize(353, 129));
}

// Any other library keeps the credit line; only the emulator is announced.
void Form1LayoutTest::creditLineOnTheRealModule() {
    Panel panel;
    panel.form.Load();
    // The flag decides the label's text, and the path becomes the tooltip either way.
    panel.form.ShowModuleLibrary("/usr/lib/libAVR309.so", false);
    const QLabel* credit = Control<QLabel>(panel.form, "Label1");
    QCOMPARE(credit->text(), QStringLiteral("Kestrane team"));
    QCOMPARE(credit->toolTip(), QStringLiteral("/usr/lib/libAVR309.so"));
}

// Supplies main with a QApplication and runs the private slots. The .moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(Form1LayoutTest)
#include "qt_form1_layout_test.moc"
