// The window Form1 on the emulated module: its controls as laid out, the tab
// order, the channel display and its fit, and the wiring of every event to
// the controller, checked through the bytes that reach the module.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "panel/form/form_description.h"
#include "panel/qt/qt_form1.h"
#include "panel/qt/qt_picture_clip.h"
#include "tests/panel/emulator_tool.h"
#include "usb/binding/avr309_library.h"

using kestrane::Avr309Library;
using kestrane::panel::Form1;
using kestrane::panel::PictureClip;
namespace form = kestrane::panel::form;
using namespace kestrane::testing;

namespace {

// Cells of the display as the tests name them: a digit cell 0..10, or the
// decimal point.
constexpr int kPointCell = -1;

// The form is built on the module, so the module must be declared first: members are created in
// this order and destroyed in reverse, which keeps the module alive until the form is gone.
struct Panel {
    Avr309Library module;
    Form1 form{module};
};

// A place of the form in the window's pixels.
QRect Pixels(const form::Rect& place) { return QRect(place.left, place.top, place.width, place.height); }
// The form description gives its places in twips, and Scaled turns them into pixels at 15 twips
// each: 5295 x 1935 twips become 353 x 129 pixels.
QRect PlaceOf(const form::Control& control) { return Pixels(form::Scaled(control.place, form::Px)); }
QRect ClockElementPlace(int element) { return Pixels(form::DisplayElementPlace(element, form::Px)); }

// With no type given it finds a QWidget by its object name; with one, name and type must both
// match. A miss returns null and leaves the name in the log, so the warning tells what the failure
// after it was about.
template <typename T = QWidget>
T* Control(Form1& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qWarning("no control %s", name);
    return control;
}

QImage PictureOf(const QLabel* view) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return view->pixmap().toImage();
#else
    return view->pixmap(Qt::ReturnByValue).toImage();
#endif
}

QImage ExpectedCell(Form1& form, int cell) {
    if (cell == kPointCell) return Control<PictureClip>(form, "clpPunctuation")->Cell(0).toImage();
    return Control<PictureClip>(form, "clpDigits")->Cell(cell).toImage();
}

// Which cell each display element shows, found by comparing its picture with
// every cell the clippers can give; -2 when it matches none.
QList<int> ShownCells(Form1& form) {
    QList<int> shown;
    for (int i = 0; i < form.ClockElementCount(); ++i) {
        const QImage picture = PictureOf(form.ClockElement(i));
        // -2 lies outside the cells tried, -1 to 10, so it doubles as "not found yet" and the loop
        // ends at the first match. Images are equal only if their sizes agree too, so the point,
        // 10 pixels wide, cannot pass for a blank digit of 36.
        int match = -2;
        for (int cell = kPointCell; cell <= 10 && match == -2; ++cell) {
            if (picture == ExpectedCell(form, cell)) match = cell;
        }
        shown << match;
    }
    return shown;
}

QString DigitsShown(Form1& form) {
    QString digits;
    const QList<int> shown = ShownCells(form);
    // Takes the two digit elements and leaves the point out. Cells 4 and 5 give "45"; a blank cell
    // adds "10" and an unmatched picture "-2", so either makes the text longer than a channel's
    // two characters.
    for (int i = 0; i < 2 && i < shown.size(); ++i) digits += QString::number(shown[i]);
    return digits;
}

QString StatusText(Form1& form) { return Control<QLabel>(form, "status")->text(); }

// Shows the loaded window and lets the first tick complete start-up.
void ShowAndAwaitFirstTick(Panel& panel) {
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));
    // QTRY_COMPARE keeps the event loop running while it waits, which lets Timer1 fire; a plain
    // comparison would still see WAIT. A failure leaves this helper alone, and the calling test
    // goes on.
    QTRY_COMPARE(StatusText(panel.form), QStringLiteral("OFF"));
}

// One operator action of a test table.
void Act(Form1& form, const QString& action) {
    if (action == QLatin1String("power")) {
        QTest::mouseClick(Control(form, "Power_sw"), Qt::LeftButton);
    } else if (action == QLatin1String("up")) {
        QTest::mouseClick(Control(form, "UP"), Qt::LeftButton);
    } else if (action == QLatin1String("down")) {
        QTest::mouseClick(Control(form, "down"), Qt::LeftButton);
    } else if (action == QLatin1String("testbar")) {
        QTest::mouseClick(Control(form, "Test_SW"), Qt::LeftButton);
    } else if (action.startsWith(QLatin1String("drag:"))) {
        // "drag:" is five characters long, so mid(5) of "drag:6" is "6". The value is set without
        // the mouse, and setting the value the slider already has emits no change.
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

// A module whose library lacks one entry: the call raises the binding's
// error, every other call is recorded.
class ModuleMissingEntry final : public kestrane::ModulePort {
public:
    explicit ModuleMissingEntry(QString missing) : missing_(std::move(missing)) {}

    QList<int> sent;

    std::int32_t DoRS232Send(std::uint8_t data) override {
        Enter("DoRS232Send");
        sent << data;
        return 0;
    }
    std::int32_t DoEEPROMWrite(std::uint8_t, std::uint8_t) override { return Enter("DoEEPROMWrite"); }
    std::int32_t DoEEPROMRead(std::uint8_t, std::uint8_t& data) override {
        Enter("DoEEPROMRead");
        // Both addresses answer '3', so the channel record reads "33". The channel byte is the
        // channel plus 37 throughout these tables: 33 gives 70, as 21 gives 58 and 45 gives 82.
        data = '3';
        return 0;
    }
    std::int32_t DoGetInDataPort(std::uint8_t&) override { return Enter("DoGetInDataPort"); }

private:
    // The entry's name goes into the error text, where missingEntry() looks for it in the argument
    // of the failed signal. Entries that are present get 0 back, and of their calls just the bytes
    // of DoRS232Send are kept.
    std::int32_t Enter(const char* entry) {
        if (missing_ == QLatin1String(entry)) {
            throw kestrane::ModuleLibraryError("The module library has no entry " + std::string(entry) + ".");
        }
        return 0;
    }
    QString missing_;
};

}  // namespace

// QTest runs a slot that has a _data partner once per table row, with init() before every row. The
// emulator's state folder is shared by all the tests, so a test that depends on a certain channel
// record stores it itself, after init() and before the load.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void controls_data();
    void controls();
    void window();
    void timer();
    void tabCycle();
    void pictureHolders();
    void displayAfterLoad_data();
    void displayAfterLoad();
    void fittedWindowHoldsEveryControl();
    void startUpSequence();
    void operatorActions_data();
    void operatorActions();
    void showChannelOddTexts_data();
    void showChannelOddTexts();
    void sharpDisplay();
    void creditLineOnTheRealModule();
    void sliderClicks_data();
    void sliderClicks();
    void missingEntry_data();
    void missingEntry();

private:
    QTemporaryDir stateFolder_;
};

// Has to run before the first Panel calls the module, since a folder set later would not be looked
// at. QTest runs none of the tests if the check here fails.
void Form1Test::initTestCase() {
    QVERIFY(stateFolder_.isValid());
    // Read by the emulated module at its first call, and by its tool.
    qputenv("AVR309_EMULATOR_DIR", QFile::encodeName(stateFolder_.path()));
}

void Form1Test::init() { ResetEmulator(); }

// An empty family makes the size, bold and italic entries of the row mere fillers: controls() then
// compares the whole font with the window's.
void Form1Test::controls_data() {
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

    // The path that Label1's tooltip must show, with symbolic links resolved. canonicalFilePath
    // returns an empty string for a file that does not exist, so the library has to lie beside the
    // test program.
    const QString library = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/libAVR309.so"))
                                .canonicalFilePath();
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
    // Hidden holders of the two strips: 8 cells of 10 pixels make 80, and 11 digit cells of 36
    // pixels make 396, more than the window's own width.
    QTest::newRow("imgPunctuation") << "imgPunctuation" << "QLabel" << "" << "" << "" << 0.0 << false << false
                                    << QRect(0, 0, 80, 54) << false;
    QTest::newRow("imgDigits") << "imgDigits" << "QLabel" << "" << "" << "" << 0.0 << false << false
                               << QRect(0, 0, 396, 54) << false;
    QTest::newRow("Label2") << "Label2" << "QLabel" << "CHANNEL" << "" << "Verdana" << 8.25 << false << false
                            << PlaceOf(form::kLabel2) << true;
    QTest::newRow("imgClock(0)") << "imgClock(0)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(0) << true;
    QTest::newRow("imgClock(1)") << "imgClock(1)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(1) << true;
    QTest::newRow("imgClock(2)") << "imgClock(2)" << "QLabel" << "" << "CH" << "" << 0.0 << false << false
                                 << ClockElementPlace(2) << true;
    // The build tree's module library is our emulator, and Label1 says so.
    QTest::newRow("Label1") << "Label1" << "QLabel" << "EMULATOR" << library << "Verdana Ref" << 9.75 << true
                            << true << PlaceOf(form::kLabel1) << true;
    QTest::newRow("status") << "status" << "QLabel" << "WAIT" << "TX's Status " << "Verdana Ref" << 9.0 << true
                            << false << PlaceOf(form::kStatus) << true;
    // clang-format on
}

// Every control as laid out, right after the load and before the first tick.
void Form1Test::controls() {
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

    Panel panel;
    panel.form.Load();
    panel.form.ShowModuleLibrary(panel.module.LoadedPath(), panel.module.IsEmulator());

    // The display elements are reached through ClockElement and not by object name. "imgClock(" is
    // nine characters long, so mid(9, 1) of "imgClock(2)" is "2"; an index of two digits would be
    // cut.
    QWidget* control = name.startsWith(QLatin1String("imgClock("))
                           ? panel.form.ClockElement(name.mid(9, 1).toInt())
                           : panel.form.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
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
    // The window is not shown in this test, so isVisible would be false for every control;
    // isVisibleTo tells whether the control would appear once the window does.
    QCOMPARE(control->isVisibleTo(&panel.form), visible);
}

void Form1Test::window() {
    Panel panel;
    const QPoint place(40, 30);
    panel.form.move(place);
    panel.form.Load();

    QCOMPARE(panel.form.windowTitle(), QStringLiteral("Kestrane"));
    QVERIFY(!panel.form.windowIcon().isNull());
    QVERIFY(panel.form.findChildren<QMenuBar*>().isEmpty());
    QCOMPARE(panel.form.pos(), place);
    // Client area 5295 x 1935 twips, fixed.
    QCOMPARE(panel.form.size(), QSize(353, 129));
    QCOMPARE(panel.form.minimumSize(), panel.form.size());
    QCOMPARE(panel.form.maximumSize(), panel.form.size());

    const QLabel* status = Control<QLabel>(panel.form, "status");
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const auto* testBar = Control<QCheckBox>(panel.form, "Test_SW");
    QVERIFY(!testBar->isChecked());

    const auto* tuner = Control<QSlider>(panel.form, "tuner");
    QCOMPARE(tuner->orientation(), Qt::Horizontal);
    // Eight positions, 0 to 7. While on air without the test bar, position p is sent as 128 + p:
    // 131 for the starting 3, 134 for 6, 135 for 7.
    QCOMPARE(tuner->minimum(), 0);
    QCOMPARE(tuner->maximum(), 7);
    QCOMPARE(tuner->value(), 3);
    QCOMPARE(tuner->singleStep(), 1);
    QCOMPARE(tuner->pageStep(), 1);
}

void Form1Test::timer() {
    Panel panel;
    const auto* timer = panel.form.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());  // from creation, before the load
    QCOMPARE(timer->interval(), 127);
    // A coarse timer may be off by up to five percent of its interval; the precise type aims at
    // the millisecond.
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(!timer->isSingleShot());
}

void Form1Test::tabCycle() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    // Keyboard focus belongs to the active window: without the activation and the wait,
    // focusWidget could be null and the first comparison would read an empty name.
    panel.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel.form));

    // The first name stands again at the end, so the five Tab presses also prove that the cycle
    // closes.
    const QStringList cycle{"Test_SW", "tuner", "Power_sw", "down", "UP", "Test_SW"};
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), cycle.front());
    for (int i = 1; i < cycle.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), cycle[i]);
    }
}

void Form1Test::pictureHolders() {
    Panel panel;
    auto* digits = Control<PictureClip>(panel.form, "clpDigits");
    auto* punctuation = Control<PictureClip>(panel.form, "clpPunctuation");
    QVERIFY(digits->Picture().isNull());  // no picture until the build
    QVERIFY(punctuation->Picture().isNull());

    panel.form.Load();
    QCOMPARE(digits->Columns(), 11);
    QCOMPARE(punctuation->Columns(), 8);
    QCOMPARE(digits->Picture().toImage(), PictureOf(Control<QLabel>(panel.form, "imgDigits")));
    QCOMPARE(punctuation->Picture().toImage(), PictureOf(Control<QLabel>(panel.form, "imgPunctuation")));
}

// The limits are 21 and 69: a stored number outside them is shown as the nearer limit, and a
// record without digits, here two 0xff bytes, gives 21.
void Form1Test::displayAfterLoad_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("digits");

    QTest::newRow("45") << QByteArray("45") << "45";
    QTest::newRow("69") << QByteArray("69") << "69";
    QTest::newRow("07 clamps to 21") << QByteArray("07") << "21";
    QTest::newRow("99 clamps to 69") << QByteArray("99") << "69";
    QTest::newRow("erased record loads 21") << QByteArray("\xff\xff") << "21";
}

void Form1Test::displayAfterLoad() {
    QFETCH(QByteArray, record);
    QFETCH(QString, digits);

    StoreChannelRecord(record);
    Panel panel;
    panel.form.Load();
    QCOMPARE(panel.form.ClockElementCount(), 3);
    QCOMPARE(DigitsShown(panel.form), digits);
    QCOMPARE(ShownCells(panel.form).last(), kPointCell);
}

void Form1Test::fittedWindowHoldsEveryControl() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));

    int right = 0;
    int bottom = 0;
    for (const QWidget* child : panel.form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Passes over the hidden strips: imgDigits, 396 pixels wide, would not fit into the
        // window's 353.
        if (!child->isVisible()) continue;
        QVERIFY2(panel.form.rect().contains(child->geometry()), qPrintable(child->objectName()));
        // QRect::right() is left + width - 1, so the added 1 gives the true edge: a control at 10
        // with a width of 5 has right() 14 and its edge at 15.
        right = std::max(right, child->geometry().right() + 1);
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    // 120 twips kept free right of and below the controls.
    QCOMPARE(panel.form.width() - right, 8);
    QCOMPARE(panel.form.height() - bottom, 8);
}

void Form1Test::startUpSequence() {
    StoreChannelRecord("45");
    ClearEmulatorRecords();
    Panel panel;
    panel.form.Load();
    QCOMPARE(SentBytes(), (QList<int>{82}));
    QCOMPARE(StatusText(panel.form), QStringLiteral("WAIT"));

    ShowAndAwaitFirstTick(panel);
    // The first tick adds 171 and the channel byte once more. Further ticks may come before this
    // line runs, so the exact match also requires that an idle tick sends nothing.
    QCOMPARE(SentBytes(), (QList<int>{82, 171, 82}));
    const QStringList expected{"DoEEPROMRead 0", "DoEEPROMRead 1", "DoRS232Send 82", "DoRS232Send 171",
                               "DoEEPROMRead 0", "DoEEPROMRead 1", "DoRS232Send 82", "DoGetInDataPort"};
    // Compares the beginning of the log alone: the timer goes on polling, so how many entries
    // follow depends on the time that has passed.
    QCOMPARE(CallLog().mid(0, expected.size()), expected);
}

// The bytes in sent leave out those of start-up. Going on air from 21 sends 147, then 131 for
// slider position 3, then 58 for the channel. recordAfter is what was stored and digits what is
// shown; the two can differ.
void Form1Test::operatorActions_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QByteArray>("recordAfter");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("status");

    // clang-format off
    QTest::newRow("power on") << QByteArray("21") << QStringList{"power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    // Switching off sends 171, which is 131 + 40, and then the channel byte. With the slider at 6,
    // as in "tuned, test bar, off", it is 174, which is 134 + 40.
    QTest::newRow("power on, off") << QByteArray("21") << QStringList{"power", "power"}
        << QList<int>{147, 131, 58, 171, 58} << QByteArray("21") << "21" << "OFF";
    // The checked box adds 16 to the slider's byte: 147 is 131 + 16, and unchecking sends 131
    // again. With the slider at 6 the pair is 150 and 134.
    QTest::newRow("test bar on, off while on") << QByteArray("21") << QStringList{"power", "testbar", "testbar"}
        << QList<int>{147, 131, 58, 147, 131} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("test bar while off sends nothing") << QByteArray("21") << QStringList{"testbar", "power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("slider to 6 while on") << QByteArray("21") << QStringList{"power", "drag:6"}
        << QList<int>{147, 131, 58, 134} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("slider keys while on") << QByteArray("21") << QStringList{"power", "key:End", "key:Home", "key:Right"}
        << QList<int>{147, 131, 58, 135, 128, 129} << QByteArray("21") << "21" << "ON AIR";
    // The power click that follows sends 131, the byte of position 3, and not 134: a move made
    // while off does not show in the bytes of going on air.
    QTest::newRow("slider while off sends nothing") << QByteArray("21") << QStringList{"drag:6", "power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("tuned, test bar, off") << QByteArray("21")
        << QStringList{"power", "drag:6", "testbar", "testbar", "power"}
        << QList<int>{147, 131, 58, 134, 150, 134, 174, 58} << QByteArray("21") << "21" << "OFF";
    QTest::newRow("+ at 45 while on") << QByteArray("45") << QStringList{"power", "up"}
        << QList<int>{147, 131, 82, 83} << QByteArray("46") << "46" << "ON AIR";
    // A step past the limit is stored as it is, 20, while the display and the byte sent stay at
    // the limit, 21 and 58. The row for 69 mirrors it: 70 stored, 69 shown, 106 sent.
    QTest::newRow("- at 21 while on") << QByteArray("21") << QStringList{"power", "down"}
        << QList<int>{147, 131, 58, 58} << QByteArray("20") << "21" << "ON AIR";
    QTest::newRow("+ at 69 while on") << QByteArray("69") << QStringList{"power", "up"}
        << QList<int>{147, 131, 106, 106} << QByteArray("70") << "69" << "ON AIR";
    QTest::newRow("steps while off do nothing") << QByteArray("45") << QStringList{"up", "up", "down"}
        << QList<int>{} << QByteArray("45") << "45" << "OFF";
    // clang-format on
}

// Clicks, the check box and the slider reach the controller: the bytes on
// the module's serial output, the channel record and what the panel shows.
void Form1Test::operatorActions() {
    QFETCH(QByteArray, record);
    QFETCH(QStringList, actions);
    QFETCH(QList<int>, sent);
    QFETCH(QByteArray, recordAfter);
    QFETCH(QString, digits);
    QFETCH(QString, status);

    StoreChannelRecord(record);
    Panel panel;
    panel.form.Load();
    ShowAndAwaitFirstTick(panel);
    ClearEmulatorRecords();

    for (const QString& action : actions) Act(panel.form, action);
    QCOMPARE(SentBytes(), sent);
    QCOMPARE(ChannelRecord(), recordAfter);
    QCOMPARE(DigitsShown(panel.form), digits);
    QCOMPARE(StatusText(panel.form), status);
}

// Characters go to the display elements from the left. '0' to '9' give cells 0 to 9, other
// characters the blank cell 10, and an element for which the text has no character keeps its
// picture.
void Form1Test::showChannelOddTexts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("cells");

    // The display shows "45" and the point before each text.
    QTest::newRow("colon is the blank digit") << QByteArray(":") << QList<int>{10, 5, kPointCell};
    QTest::newRow("letter draws blank") << QByteArray("x7") << QList<int>{10, 7, kPointCell};
    QTest::newRow("below the digits draws blank") << QByteArray("/9") << QList<int>{10, 9, kPointCell};
    // The literal is in two pieces because the hex escape would otherwise take in the 9 as one
    // more hex digit.
    QTest::newRow("byte above 127 draws blank") << QByteArray("\xff" "9") << QList<int>{10, 9, kPointCell};
    QTest::newRow("one character keeps the units") << QByteArray("7") << QList<int>{7, 5, kPointCell};
    QTest::newRow("empty text keeps all") << QByteArray("") << QList<int>{4, 5, kPointCell};
    QTest::newRow("third character over the point") << QByteArray("123") << QList<int>{1, 2, 3};
    QTest::newRow("only the first three drawn") << QByteArray("98765") << QList<int>{9, 8, 7};
}

void Form1Test::showChannelOddTexts() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, cells);

    Panel panel;
    panel.form.Load();
    // Gives every row the same starting picture, cells 4 and 5 and the point, so that what a short
    // text leaves alone can be told from what it draws.
    panel.form.ShowChannel("45");
    panel.form.ShowChannel(text.toStdString());

    QCOMPARE(panel.form.ClockElementCount(), 3);
    QCOMPARE(ShownCells(panel.form), cells);
    // Each element takes the size of its picture: a digit over the point widens it.
    const QLabel* point = panel.form.ClockElement(2);
    QCOMPARE(point->width(), cells.last() == kPointCell ? 10 : 36);
    QVERIFY(!panel.form.HasFailed());
}

// On a scaled screen the cells come from the double-size strips: twice the
// device pixels in the same logical size.
void Form1Test::sharpDisplay() {
    Panel panel;
    panel.form.Load();
    panel.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.form));

    // A ratio above 1, be it 1.25 or 1.5, takes the double-size strips, so the cell reports 2.0
    // whatever the screen's own ratio is.
    const qreal expectedRatio = panel.form.devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
    const QList<QSize> logicalSizes{QSize(36, 54), QSize(36, 54), QSize(10, 54)};
    for (int i = 0; i < 3; ++i) {
        const QLabel* element = panel.form.ClockElement(i);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const QPixmap picture = element->pixmap();
#else
        const QPixmap picture = element->pixmap(Qt::ReturnByValue);
#endif
        QCOMPARE(picture.devicePixelRatio(), expectedRatio);
        // At ratio 2 a digit of 36 x 54 has 72 x 108 device pixels, while the label and the window
        // keep their logical sizes.
        QCOMPARE(picture.size(), logicalSizes[i] * expectedRatio);
        QCOMPARE(element->size(), logicalSizes[i]);
    }
    QCOMPARE(panel.form.size(), QSize(353, 129));
}

// Any other library keeps the credit line; only the emulator is announced.
void Form1Test::creditLineOnTheRealModule() {
    Panel panel;
    panel.form.Load();
    // The module behind this form is the emulator, yet false is passed: the text must follow the
    // argument and not the module in use.
    panel.form.ShowModuleLibrary("/usr/lib/libAVR309.so", false);
    const QLabel* credit = Control<QLabel>(panel.form, "Label1");
    QCOMPARE(credit->text(), QStringLiteral("Kestrane team"));
    QCOMPARE(credit->toolTip(), QStringLiteral("/usr/lib/libAVR309.so"));
}

// A click on the slider's face, away from the handle at 3, steps one
// position toward the click wherever it lands; no click jumps.
void Form1Test::sliderClicks_data() {
    QTest::addColumn<int>("button");  // a Qt::MouseButton
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("position");

    // With the handle at 3, one step gives 4 or 2. A jump to the far right end would give 7, so
    // the expected 4 tells a step from a jump. The middle and right buttons must leave the slider
    // at 3.
    QTest::newRow("left on the ticks, right of the handle") << int(Qt::LeftButton) << "ticks-right" << 4;
    QTest::newRow("left on the ticks, left of the handle") << int(Qt::LeftButton) << "ticks-left" << 2;
    QTest::newRow("left on the groove's far end") << int(Qt::LeftButton) << "groove-right" << 4;
    QTest::newRow("left above the groove") << int(Qt::LeftButton) << "top-left" << 2;
    QTest::newRow("middle on the groove's far end") << int(Qt::MiddleButton) << "groove-right" << 3;
    QTest::newRow("right on the ticks") << int(Qt::RightButton) << "ticks-right" << 3;
}

void Form1Test::sliderClicks() {
    QFETCH(int, button);
    QFETCH(QString, where);
    QFETCH(int, position);

    Panel panel;
    panel.form.Load();
    ShowAndAwaitFirstTick(panel);
    auto* tuner = Control<QSlider>(panel.form, "tuner");
    QCOMPARE(tuner->value(), 3);
    const int right = tuner->width() - 3;
    const int middle = tuner->height() / 2;
    const int bottom = tuner->height() - 2;
    const QPoint point = where == QLatin1String("ticks-right")  ? QPoint(right, bottom)
                         : where == QLatin1String("ticks-left") ? QPoint(2, bottom)
                         : where == QLatin1String("top-left")   ? QPoint(2, 1)
                                                                : QPoint(right, middle);
    QTest::mouseClick(tuner, static_cast<Qt::MouseButton>(button), Qt::NoModifier, point);
    QCOMPARE(tuner->value(), position);
}

void Form1Test::missingEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<int>>("sentBeforeFailure");

    // The first read comes in the load, the first poll at the first tick, the
    // first write at the first channel step made while powered.
    QTest::newRow("DoEEPROMRead, at load") << "DoEEPROMRead" << QStringList{} << QList<int>{};
    // The start-up bytes are complete before the poll fails: 70 from the load, then 171 and 70
    // from the tick.
    QTest::newRow("DoGetInDataPort, first tick") << "DoGetInDataPort" << QStringList{"tick"} << QList<int>{70, 171, 70};
    // The 71 is there because the step sends the new channel, 34 + 37, before it writes the
    // record, and it is the write that fails.
    QTest::newRow("DoEEPROMWrite, step while on") << "DoEEPROMWrite" << QStringList{"tick", "power", "up"}
                                                  << QList<int>{70, 171, 70, 147, 131, 70, 71};
}

// A missing entry ends the work: the error reaches the program once, the
// timer stops, and no later event reaches the module.
void Form1Test::missingEntry() {
    QFETCH(QString, entry);
    QFETCH(QStringList, actions);
    QFETCH(QList<int>, sentBeforeFailure);

    ModuleMissingEntry module(entry);  // its record reads "33": channel byte 70
    Form1 form(module);
    // Attached before the load, since a missing DoEEPROMRead fails inside Load and its signal
    // would be missed.
    QSignalSpy failures(&form, &Form1::failed);
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString& action : actions) {
        if (action == QLatin1String("tick")) {
            // Three bytes mean that start-up is through and the clicks that follow will count; the
            // second condition ends the wait if a failure comes first.
            QTRY_VERIFY(module.sent.size() >= 3 || form.HasFailed());
        } else {
            Act(form, action);
        }
    }

    QCOMPARE(failures.count(), 1);
    QVERIFY(failures.front().front().toString().contains(entry));
    QVERIFY(form.HasFailed());
    QVERIFY(!form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    // After the failure these clicks must neither raise the error again nor send a byte, so both
    // checks below expect what already held before them.
    Act(form, QStringLiteral("power"));
    Act(form, QStringLiteral("up"));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(module.sent, sentBeforeFailure);
}

QTEST_MAIN(Form1Test)
#include "qt_form1_test.moc"
