// The Qt window Form1 on the emulated module: the wiring of every event to
// the controller, checked through the bytes that reach the module, the
// channel text on the display, the slider's clicks, and a missing entry
// that ends the work.

#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "tests/panel/qt_form1_support.h"

using namespace kestrane::testing;

namespace {

// A module one of whose entries raises the binding's error when called,
// as an unbound library does when it cannot be bound; every other call is
// recorded.
class ModuleMissingEntry final : public kestrane::ModulePort {
public:
    explicit ModuleMissingEntry(QString missing) : missing_(std::move(missing)) {}

    QList<int> sent;

    kestrane::ModuleReply DoRS232Send(std::uint8_t data) override {
        Enter("DoRS232Send");
        sent << data;
        return {};
    }
    kestrane::ModuleReply DoEEPROMWrite(std::uint8_t, std::uint8_t) override { return Enter("DoEEPROMWrite"); }
    kestrane::ModuleReply DoEEPROMRead(std::uint8_t, std::uint8_t& data) override {
        Enter("DoEEPROMRead");
        data = '3';
        return {};
    }
    kestrane::ModuleReply DoGetInDataPort(std::uint8_t&) override { return Enter("DoGetInDataPort"); }

private:
    kestrane::ModuleReply Enter(const char* entry) {
        if (missing_ == QLatin1String(entry)) {
            throw kestrane::usb::binding::ModuleLibraryError("The module library has no entry " + std::string(entry) +
                                                             ".");
        }
        return {};
    }
    QString missing_;
};

// A module that notes, at each serial byte, whether the check box showed
// its mark then.
class ModuleWatchingTheMark final : public kestrane::ModulePort {
public:
    QCheckBox* testBar = nullptr;
    QList<bool> markedAtByte;

    kestrane::ModuleReply DoRS232Send(std::uint8_t) override {
        markedAtByte << (testBar != nullptr && testBar->isChecked());
        return {};
    }
    kestrane::ModuleReply DoEEPROMWrite(std::uint8_t, std::uint8_t) override { return {}; }
    kestrane::ModuleReply DoEEPROMRead(std::uint8_t, std::uint8_t& data) override {
        data = '3';
        return {};
    }
    kestrane::ModuleReply DoGetInDataPort(std::uint8_t&) override { return {}; }
};

// A module whose link can be lost: while it does not answer, every call
// says so and nothing reaches it. Its record reads "45".
class ModuleLosingTheLink final : public kestrane::ModulePort {
public:
    bool answering = true;
    QList<int> sent;
    int writes = 0;

    kestrane::ModuleReply DoRS232Send(std::uint8_t data) override {
        if (!answering) return kLost;
        sent << data;
        return {};
    }
    kestrane::ModuleReply DoEEPROMWrite(std::uint8_t, std::uint8_t) override {
        if (!answering) return kLost;
        ++writes;
        return {};
    }
    kestrane::ModuleReply DoEEPROMRead(std::uint8_t address, std::uint8_t& data) override {
        if (!answering) return kLost;
        data = address == 0 ? '4' : '5';
        return {};
    }
    kestrane::ModuleReply DoGetInDataPort(std::uint8_t&) override {
        return answering ? kestrane::ModuleReply{} : kLost;
    }

private:
    static constexpr kestrane::ModuleReply kLost{kestrane::ModuleReply::Outcome::kNotAnswering, 1};
};

}  // namespace

class Form1EventsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseScratchEmulator(stateFolder_); }
    void init() { ResetEmulator(); }

    void startUpSequence();
    void operatorActions_data();
    void operatorActions();
    void showChannelOddTexts_data();
    void showChannelOddTexts();
    void sliderClicks_data();
    void sliderClicks();
    void missingEntry_data();
    void missingEntry();
    void testBarMarkFollowsItsByte();
    void clicksDuringError_data();
    void clicksDuringError();

private:
    QTemporaryDir stateFolder_;
};

void Form1EventsTest::startUpSequence() {
    StoreChannelRecord("45");
    ClearEmulatorRecords();
    Panel panel;
    panel.form.Load();
    QCOMPARE(SentBytes(), (QList<int>{82}));
    QCOMPARE(StatusText(panel.form), QStringLiteral("WAIT"));

    ShowAndAwaitFirstTick(panel);
    QCOMPARE(SentBytes(), (QList<int>{82, 171, 82}));
    const QStringList expected{"DoEEPROMRead 0", "DoEEPROMRead 1", "DoRS232Send 82", "DoRS232Send 171",
                               "DoEEPROMRead 0", "DoEEPROMRead 1", "DoRS232Send 82", "DoGetInDataPort"};
    QCOMPARE(CallLog().mid(0, expected.size()), expected);
}

void Form1EventsTest::operatorActions_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<QByteArray>("recordAfter");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("status");

    // clang-format off
    QTest::newRow("power on") << QByteArray("21") << QStringList{"power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("power on, off") << QByteArray("21") << QStringList{"power", "power"}
        << QList<int>{147, 131, 58, 171, 58} << QByteArray("21") << "21" << "OFF";
    QTest::newRow("test bar on, off while on") << QByteArray("21") << QStringList{"power", "testbar", "testbar"}
        << QList<int>{147, 131, 58, 147, 131} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("test bar while off sends nothing") << QByteArray("21") << QStringList{"testbar", "power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("slider to 6 while on") << QByteArray("21") << QStringList{"power", "drag:6"}
        << QList<int>{147, 131, 58, 134} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("slider keys while on") << QByteArray("21") << QStringList{"power", "key:End", "key:Home", "key:Right"}
        << QList<int>{147, 131, 58, 135, 128, 129} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("slider while off sends nothing") << QByteArray("21") << QStringList{"drag:6", "power"}
        << QList<int>{147, 131, 58} << QByteArray("21") << "21" << "ON AIR";
    QTest::newRow("tuned, test bar, off") << QByteArray("21")
        << QStringList{"power", "drag:6", "testbar", "testbar", "power"}
        << QList<int>{147, 131, 58, 134, 150, 134, 174, 58} << QByteArray("21") << "21" << "OFF";
    QTest::newRow("+ at 45 while on") << QByteArray("45") << QStringList{"power", "up"}
        << QList<int>{147, 131, 82, 83} << QByteArray("46") << "46" << "ON AIR";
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
void Form1EventsTest::operatorActions() {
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

void Form1EventsTest::showChannelOddTexts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("cells");

    // The display shows "45" and the point before each text.
    QTest::newRow("colon is the blank digit") << QByteArray(":") << QList<int>{10, 5, kPointCell};
    QTest::newRow("letter draws blank") << QByteArray("x7") << QList<int>{10, 7, kPointCell};
    QTest::newRow("below the digits draws blank") << QByteArray("/9") << QList<int>{10, 9, kPointCell};
    QTest::newRow("byte above 127 draws blank") << QByteArray(
                                                       "\xff"
                                                       "9")
                                                << QList<int>{10, 9, kPointCell};
    QTest::newRow("one character keeps the units") << QByteArray("7") << QList<int>{7, 5, kPointCell};
    QTest::newRow("empty text keeps all") << QByteArray("") << QList<int>{4, 5, kPointCell};
    QTest::newRow("third character over the point") << QByteArray("123") << QList<int>{1, 2, 3};
    QTest::newRow("only the first three drawn") << QByteArray("98765") << QList<int>{9, 8, 7};
}

void Form1EventsTest::showChannelOddTexts() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, cells);

    Panel panel;
    panel.form.Load();
    panel.form.ShowChannel("45");
    panel.form.ShowChannel(text.toStdString());

    QCOMPARE(ClockElementCount(panel.form), 3);
    QCOMPARE(ShownCells(panel.form), cells);
    // Each element takes the size of its picture: a digit over the point widens it.
    const QLabel* point = ClockElement(panel.form, 2);
    QCOMPARE(point->width(), cells.last() == kPointCell ? 10 : 36);
    QVERIFY(!panel.form.HasFailed());
}

// A click on the slider's face, away from the handle at 3, steps one
// position toward the click wherever it lands; no click jumps.
void Form1EventsTest::sliderClicks_data() {
    QTest::addColumn<int>("button");  // a Qt::MouseButton
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("position");

    QTest::newRow("left on the ticks, right of the handle") << int(Qt::LeftButton) << "ticks-right" << 4;
    QTest::newRow("left on the ticks, left of the handle") << int(Qt::LeftButton) << "ticks-left" << 2;
    QTest::newRow("left on the groove's far end") << int(Qt::LeftButton) << "groove-right" << 4;
    QTest::newRow("left above the groove") << int(Qt::LeftButton) << "top-left" << 2;
    QTest::newRow("middle on the groove's far end") << int(Qt::MiddleButton) << "groove-right" << 3;
    QTest::newRow("right on the ticks") << int(Qt::RightButton) << "ticks-right" << 3;
}

void Form1EventsTest::sliderClicks() {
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

void Form1EventsTest::missingEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<int>>("sentBeforeFailure");

    // The first read comes in the load, the first poll at the first tick, the
    // first write at the first channel step made while powered.
    QTest::newRow("DoEEPROMRead, at load") << "DoEEPROMRead" << QStringList{} << QList<int>{};
    QTest::newRow("DoGetInDataPort, first tick") << "DoGetInDataPort" << QStringList{"tick"} << QList<int>{70, 171, 70};
    QTest::newRow("DoEEPROMWrite, step while on")
        << "DoEEPROMWrite" << QStringList{"tick", "power", "up"} << QList<int>{70, 171, 70, 147, 131, 70, 71};
}

// A missing entry ends the work: the error reaches the program once, the
// timer stops, and no later event reaches the module.
void Form1EventsTest::missingEntry() {
    QFETCH(QString, entry);
    QFETCH(QStringList, actions);
    QFETCH(QList<int>, sentBeforeFailure);

    ModuleMissingEntry module(entry);  // its record reads "33": channel byte 70
    Form1 form(module);
    QSignalSpy failures(&form, &Form1::failed);
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString& action : actions) {
        if (action == QLatin1String("tick")) {
            QTRY_VERIFY(module.sent.size() >= 3 || form.HasFailed());
        } else {
            Act(form, action);
        }
    }

    QCOMPARE(failures.count(), 1);
    QVERIFY(failures.front().front().toString().contains(entry));
    QVERIFY(form.HasFailed());
    QVERIFY(!form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    Act(form, QStringLiteral("power"));
    Act(form, QStringLiteral("up"));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(module.sent, sentBeforeFailure);
}

// The mark changes only after the byte that tells the transmitter: Qt paints
// a clicked check box before it says clicked, so the byte must come first.
void Form1EventsTest::testBarMarkFollowsItsByte() {
    ModuleWatchingTheMark module;
    Form1 form(module);
    module.testBar = Control<QCheckBox>(form, "Test_SW");
    QVERIFY(module.testBar != nullptr);
    form.Load();
    Act(form, QStringLiteral("power"));
    module.markedAtByte.clear();

    Act(form, QStringLiteral("testbar"));
    QCOMPARE(module.markedAtByte, (QList<bool>{false}));
    QVERIFY(module.testBar->isChecked());
    QTest::keyClick(module.testBar, Qt::Key_Space);
    QCOMPARE(module.markedAtByte, (QList<bool>{false, true}));
    QVERIFY(!module.testBar->isChecked());
}

void Form1EventsTest::clicksDuringError_data() {
    QTest::addColumn<QStringList>("before");  // on air, before the link is lost
    QTest::addColumn<QString>("action");

    QTest::newRow("TEST BAR, not marked") << QStringList{} << "testbar";
    QTest::newRow("TEST BAR, marked") << QStringList{"testbar"} << "testbar";
    QTest::newRow("TEST BAR by key") << QStringList{} << "key:Space";
    QTest::newRow("slider dragged") << QStringList{} << "drag:6";
    QTest::newRow("slider key") << QStringList{"drag:5"} << "key:End";
    QTest::newRow("slider face clicked") << QStringList{} << "click:tuner";
    QTest::newRow("POWER") << QStringList{} << "power";
    QTest::newRow("+") << QStringList{} << "up";
    QTest::newRow("-") << QStringList{} << "down";
}

// While "ERROR" is shown a click does nothing: no byte, no record written,
// the status, the digits, TEST BAR's mark and the slider's position as they
// were, the mark never changed even for a moment.
void Form1EventsTest::clicksDuringError() {
    QFETCH(QStringList, before);
    QFETCH(QString, action);

    ModuleLosingTheLink module;
    Form1 form(module);
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(StatusText(form), QStringLiteral("OFF"));
    Act(form, QStringLiteral("power"));
    for (const QString& step : before) Act(form, step);
    auto* testBar = Control<QCheckBox>(form, "Test_SW");
    auto* tuner = Control<QSlider>(form, "tuner");
    const bool marked = testBar->isChecked();
    const int position = tuner->value();
    module.answering = false;
    QTRY_COMPARE(StatusText(form), QStringLiteral("ERROR"));
    const QList<int> sent = module.sent;
    const int writes = module.writes;
    QSignalSpy markChanges(testBar, &QCheckBox::toggled);

    if (action == QLatin1String("key:Space")) {
        QTest::keyClick(testBar, Qt::Key_Space);
    } else if (action == QLatin1String("click:tuner")) {
        QTest::mouseClick(tuner, Qt::LeftButton, Qt::NoModifier, QPoint(tuner->width() - 3, tuner->height() - 2));
    } else {
        Act(form, action);
    }

    QCOMPARE(markChanges.count(), 0);
    QCOMPARE(testBar->isChecked(), marked);
    QCOMPARE(tuner->value(), position);
    QCOMPARE(StatusText(form), QStringLiteral("ERROR"));
    QCOMPARE(DigitsShown(form), QStringLiteral("45"));
    QCOMPARE(module.sent, sent);
    QCOMPARE(module.writes, writes);
    QVERIFY(!form.HasFailed());
}

QTEST_MAIN(Form1EventsTest)
#include "qt_form1_events_test.moc"
