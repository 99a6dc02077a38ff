// The Qt window Form1 under remote operation, on the emulated module: a
// request runs as the click it stands for and repaints the window as that
// click does; the window's own refusals; Label1 and its tooltip in every
// state of remote control; the context menu that stops and resumes it.

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QSignalSpy>
#include <string>

#include "panel/qt/qt_remote.h"
#include "tests/panel/qt_form1_support.h"

using namespace kestrane::testing;
using kestrane::RemoteAnswer;
using kestrane::RemoteRequest;
using kestrane::RemoteResult;
using kestrane::RemoteSetting;
using kestrane::panel::RemoteShown;
using kestrane::panel::RemoteView;

// QTest carries the column values in QVariant, so these types have to be known to the meta-type
// system. The macro must stand outside every namespace and ahead of the first addColumn or QFETCH
// that names the type.
Q_DECLARE_METATYPE(kestrane::RemoteSetting)
Q_DECLARE_METATYPE(kestrane::RemoteResult)
Q_DECLARE_METATYPE(kestrane::panel::RemoteShown)

namespace {

// The tooltips expected in label1InEachState_data spell out this broker and both names by hand, so
// a change here has to be made there too.
const RemoteView kAccepted{RemoteShown::kAccepted, "mqtts://broker.example:8883", {"alice", "bob"}};

// Only the state differs from kAccepted: even a kOff or kRefused view carries the broker and the
// names, so the label tests also show that a state leaves out the details it has no use for.
RemoteView Viewed(RemoteShown shown) {
    RemoteView view = kAccepted;
    view.shown = shown;
    return view;
}

RemoteRequest Request(RemoteSetting setting, int value) { return {"alice", "c-1", setting, value}; }

// What the window shows and the module took, for comparing a remote effect
// with the click it stands for.
struct Painted {
    QList<int> sent;
    QByteArray record;
    QString digits;
    QString status;
    bool testBarMarked = false;
    int tunerPosition = 0;
};

// The initialiser goes by position, so the values must stay in the order of Painted's fields;
// digits and status are both QString, and swapping them would still compile.
Painted PaintedOf(Form1& form) {
    return {SentBytes(),
            ChannelRecord(),
            DigitsShown(form),
            StatusText(form),
            Control<QCheckBox>(form, "Test_SW")->isChecked(),
            Control<QSlider>(form, "tuner")->value()};
}

// Field by field, so that a failure points at the one that differs. A failing QCOMPARE leaves this
// function alone and not the calling test; the call stands last there, so nothing runs on after
// it.
void ComparePainted(const Painted& remote, const Painted& clicked) {
    QCOMPARE(remote.sent, clicked.sent);
    QCOMPARE(remote.record, clicked.record);
    QCOMPARE(remote.digits, clicked.digits);
    QCOMPARE(remote.status, clicked.status);
    QCOMPARE(remote.testBarMarked, clicked.testBarMarked);
    QCOMPARE(remote.tunerPosition, clicked.tunerPosition);
}

// A fresh module with the record, the window loaded and shown, the actions
// done, and the records emptied.
void Prepare(Panel& panel, const QByteArray& record, const QStringList& before) {
    // The reset has to come first, and the record before Load, which reads it to choose the
    // channel. remoteRunsAsTheClick calls Prepare twice within one test, so its second start rests
    // on this reset and not on init().
    ResetEmulator();
    StoreChannelRecord(record);
    panel.form.Load();
    // The actions wait until the status is OFF: the start-up bytes of the first tick would
    // otherwise fall among theirs.
    ShowAndAwaitFirstTick(panel);
    for (const QString& action : before) Act(panel.form, action);
    // Drops the start-up bytes and those of the actions in before, so that a row such as "off air"
    // compares just the bytes of switching off.
    ClearEmulatorRecords();
}

QAction* AcceptRemote(Form1& form) { return form.findChild<QAction*>(QStringLiteral("acceptRemote")); }
QMenu* RemoteMenu(Form1& form) { return form.findChild<QMenu*>(QStringLiteral("remoteMenu")); }

// A right click on a control, as the window system sends it.
void RightClick(QWidget* widget) {
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack and
    // the menu can be checked right after the call. A control that ignores the event passes it on
    // to its parent, which is how a click on a label can reach the window.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

class Form1RemoteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseScratchEmulator(stateFolder_); }
    void init() { ResetEmulator(); }

    void remoteRunsAsTheClick_data();
    void remoteRunsAsTheClick();
    void refusedWhileStopped();
    void refusedOnceClosing();
    void label1InEachState_data();
    void label1InEachState();
    void menuOnlyWhenConfigured_data();
    void menuOnlyWhenConfigured();
    void menuStopsAndResumes();
    void menuDisabledWhileRefused();

private:
    QTemporaryDir stateFolder_;
};

// Each row names the clicks that must have the same effect as the request. Rows ending in kAlready
// or kRefused have none: the request must then leave the module, the record and the window as the
// actions in before had left them.
void Form1RemoteTest::remoteRunsAsTheClick_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<RemoteSetting>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("clicks");  // what the operator at the window does for it
    QTest::addColumn<RemoteResult>("result");

    // clang-format off
    QTest::newRow("on air") << QByteArray("21") << QStringList{}
        << RemoteSetting::kOnAir << 1 << QStringList{"power"} << RemoteResult::kDone;
    QTest::newRow("off air") << QByteArray("21") << QStringList{"power"}
        << RemoteSetting::kOnAir << 0 << QStringList{"power"} << RemoteResult::kDone;
    QTest::newRow("test bar on") << QByteArray("21") << QStringList{"power"}
        << RemoteSetting::kTestBar << 1 << QStringList{"testbar"} << RemoteResult::kDone;
    QTest::newRow("test bar off") << QByteArray("21") << QStringList{"power", "testbar"}
        << RemoteSetting::kTestBar << 0 << QStringList{"testbar"} << RemoteResult::kDone;
    // The request names the target channel while the button moves by one: from 45, a request for
    // 46 must match a single "up", which sends the new channel and stores it.
    QTest::newRow("channel up one") << QByteArray("45") << QStringList{"power"}
        << RemoteSetting::kChannel << 46 << QStringList{"up"} << RemoteResult::kDone;
    QTest::newRow("channel down one") << QByteArray("45") << QStringList{"power"}
        << RemoteSetting::kChannel << 44 << QStringList{"down"} << RemoteResult::kDone;
    QTest::newRow("fine tuning") << QByteArray("21") << QStringList{"power"}
        << RemoteSetting::kFineTuning << 6 << QStringList{"drag:6"} << RemoteResult::kDone;
    QTest::newRow("already on air") << QByteArray("21") << QStringList{"power"}
        << RemoteSetting::kOnAir << 1 << QStringList{} << RemoteResult::kAlready;
    QTest::newRow("already test bar on") << QByteArray("21") << QStringList{"power", "testbar"}
        << RemoteSetting::kTestBar << 1 << QStringList{} << RemoteResult::kAlready;
    QTest::newRow("channel while off") << QByteArray("45") << QStringList{}
        << RemoteSetting::kChannel << 46 << QStringList{} << RemoteResult::kRefused;
    // clang-format on
}

// The same start twice: once the operator clicks, once the request runs;
// the module's bytes, the channel record and the whole window agree.
void Form1RemoteTest::remoteRunsAsTheClick() {
    QFETCH(QByteArray, record);
    QFETCH(QStringList, before);
    QFETCH(RemoteSetting, setting);
    QFETCH(int, value);
    QFETCH(QStringList, clicks);
    QFETCH(RemoteResult, result);

    // Declared outside the block so that it outlives the first panel. That panel has to be gone
    // before the second start: both use the same emulator state, and its timer could go on calling
    // the module during the second run.
    Painted clicked;
    {
        Panel panel;
        Prepare(panel, record, before);
        for (const QString& click : clicks) Act(panel.form, click);
        clicked = PaintedOf(panel.form);
    }
    Panel panel;
    Prepare(panel, record, before);
    // This window alone gets the remote view. Painted holds no text of Label1, so the difference
    // that makes there is not compared.
    panel.form.ShowRemote(kAccepted);
    const RemoteAnswer answer = panel.form.RunRemote(Request(setting, value));
    QCOMPARE(answer.result, result);
    // Ties the reason to the result in both directions: a refusal must give one, kDone and
    // kAlready must give none.
    QCOMPARE(answer.reason.empty(), result != RemoteResult::kRefused);
    ComparePainted(PaintedOf(panel.form), clicked);
}

void Form1RemoteTest::refusedWhileStopped() {
    Panel panel;
    Prepare(panel, "21", {});
    panel.form.ShowRemote(kAccepted);
    AcceptRemote(panel.form)->trigger();
    QVERIFY(panel.form.RemoteStopped());

    const RemoteAnswer answer = panel.form.RunRemote(Request(RemoteSetting::kOnAir, 1));
    QCOMPARE(answer.result, RemoteResult::kRefused);
    QCOMPARE(answer.reason, std::string(kestrane::panel::kRemoteStoppedReason));
    QCOMPARE(SentBytes(), QList<int>{});
    QCOMPARE(StatusText(panel.form), QStringLiteral("OFF"));

    AcceptRemote(panel.form)->trigger();
    // The very same request now succeeds, which shows that the stop alone had caused the refusal.
    QCOMPARE(panel.form.RunRemote(Request(RemoteSetting::kOnAir, 1)).result, RemoteResult::kDone);
    QCOMPARE(StatusText(panel.form), QStringLiteral("ON AIR"));
}

void Form1RemoteTest::refusedOnceClosing() {
    Panel panel;
    Prepare(panel, "21", {});
    panel.form.ShowRemote(kAccepted);
    // Closing does not destroy the form, which lives in panel until the test ends. A request can
    // therefore still arrive, and it has to be refused with the closing reason.
    QVERIFY(panel.form.close());

    const RemoteAnswer answer = panel.form.RunRemote(Request(RemoteSetting::kOnAir, 1));
    QCOMPARE(answer.result, RemoteResult::kRefused);
    QCOMPARE(answer.reason, std::string(kestrane::panel::kPanelClosingReason));
    // Covers the close as well as the request, since the records were last emptied before it:
    // closing a window that is off sends nothing.
    QCOMPARE(SentBytes(), QList<int>{});
}

void Form1RemoteTest::label1InEachState_data() {
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<RemoteShown>("shown");
    QTest::addColumn<bool>("stoppedHere");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltipLine");  // the tooltip's line after the library's

    const QString from = QStringLiteral("alice, bob through mqtts://broker.example:8883");
    const QString refusal = QStringLiteral(
        "Remote commands refused: the broker mqtts://broker.example:8883 lets an account write commands under "
        "another operator's name");
    // clang-format off
    QTest::newRow("off") << false << RemoteShown::kOff << false << "Kestrane team" << "";
    QTest::newRow("off, emulator") << true << RemoteShown::kOff << false << "EMULATOR" << "";
    QTest::newRow("accepted") << false << RemoteShown::kAccepted << false << "REMOTE"
        << "Remote commands accepted from " + from;
    QTest::newRow("accepted, emulator") << true << RemoteShown::kAccepted << false << "EMULATOR REMOTE"
        << "Remote commands accepted from " + from;
    QTest::newRow("stopped here") << false << RemoteShown::kAccepted << true << "REMOTE STOPPED"
        << "Remote commands from " + from + " stopped at this window";
    QTest::newRow("stopped here, emulator") << true << RemoteShown::kAccepted << true << "EMULATOR REMOTE STOPPED"
        << "Remote commands from " + from + " stopped at this window";
    // Here the view itself says kStopped, and the text must be the same as in "stopped here",
    // where the view still says kAccepted and the operator's choice alone makes the difference.
    QTest::newRow("stopped, as monitoring says") << false << RemoteShown::kStopped << true << "REMOTE STOPPED"
        << "Remote commands from " + from + " stopped at this window";
    QTest::newRow("refused") << false << RemoteShown::kRefused << false << "REMOTE REFUSED" << refusal;
    QTest::newRow("refused, emulator") << true << RemoteShown::kRefused << false << "EMULATOR REMOTE REFUSED"
        << refusal;
    // clang-format on
}

// The text within Label1's place, never cut; the module library named first
// in the tooltip.
void Form1RemoteTest::label1InEachState() {
    QFETCH(bool, emulator);
    QFETCH(RemoteShown, shown);
    QFETCH(bool, stoppedHere);
    QFETCH(QString, text);
    QFETCH(QString, tooltipLine);

    Panel panel;
    const QString library = QStringLiteral("/opt/kestrane/libAVR309.so");
    panel.form.ShowModuleLibrary(library.toStdString(), emulator);
    // Every row passes through the accepted state first, because the trigger needs an enabled item
    // and a refusing view disables it. It also makes the "off" rows check that Label1 goes back
    // from REMOTE to its text without remote control.
    panel.form.ShowRemote(Viewed(kestrane::panel::RemoteShown::kAccepted));
    if (stoppedHere) AcceptRemote(panel.form)->trigger();
    panel.form.ShowRemote(Viewed(shown));

    const QLabel* label = Control<QLabel>(panel.form, "Label1");
    QCOMPARE(label->text(), text);
    QCOMPARE(label->toolTip(), tooltipLine.isEmpty() ? library : library + QLatin1Char('\n') + tooltipLine);
    QVERIFY(QFontMetricsF(label->font()).horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->geometry(), PlaceOf(form::kLabel1));
}

void Form1RemoteTest::menuOnlyWhenConfigured_data() {
    QTest::addColumn<RemoteShown>("shown");
    QTest::addColumn<bool>("offered");
    QTest::newRow("off") << RemoteShown::kOff << false;
    QTest::newRow("accepted") << RemoteShown::kAccepted << true;
    QTest::newRow("refused") << RemoteShown::kRefused << true;
}

// A right click on any control, and the keyboard's menu key, offer the one
// item, and only while remote control is configured.
void Form1RemoteTest::menuOnlyWhenConfigured() {
    QFETCH(RemoteShown, shown);
    QFETCH(bool, offered);

    Panel panel;
    panel.form.Load();
    ShowAndAwaitFirstTick(panel);
    panel.form.ShowRemote(Viewed(shown));
    QMenu* menu = RemoteMenu(panel.form);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().front()->text(), QString::fromLatin1(kestrane::panel::kAcceptRemoteItem.data()));

    for (const char* name : {"Label1", "status", "Power_sw", "tuner"}) {
        RightClick(Control(panel.form, name));
        // Read straight after the event, so the handler must open the menu without waiting for a
        // choice: a blocking exec would hold sendEvent until the menu closed.
        QCOMPARE(menu->isVisible(), offered);
        // Closed again so that the next round cannot pass on a menu left open by this one.
        menu->hide();
    }
    // The menu key, as the X platform turns it into a context menu event
    // for the focused control (the offscreen platform has no menu key).
    QWidget* focused = Control(panel.form, "Power_sw");
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), focused->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(focused, &key);
    QCOMPARE(menu->isVisible(), offered);
    menu->hide();
}

void Form1RemoteTest::menuStopsAndResumes() {
    Panel panel;
    panel.form.ShowModuleLibrary("/opt/kestrane/libAVR309.so", false);
    panel.form.ShowRemote(kAccepted);
    QSignalSpy stops(&panel.form, &Form1::remoteStopped);
    QAction* accept = AcceptRemote(panel.form);
    QVERIFY(accept->isCheckable());
    QVERIFY(accept->isChecked());

    accept->trigger();
    QVERIFY(!accept->isChecked());
    QVERIFY(panel.form.RemoteStopped());
    QCOMPARE(Control<QLabel>(panel.form, "Label1")->text(), QStringLiteral("REMOTE STOPPED"));
    accept->trigger();
    QVERIFY(accept->isChecked());
    QVERIFY(!panel.form.RemoteStopped());
    QCOMPARE(Control<QLabel>(panel.form, "Label1")->text(), QStringLiteral("REMOTE"));

    QCOMPARE(stops.size(), 2);
    // The signal carries the stopped state, the opposite of the item's check mark: unchecking
    // gives true, checking again gives false.
    QCOMPARE(stops[0].front().toBool(), true);
    QCOMPARE(stops[1].front().toBool(), false);
    // Monitoring's view coming again leaves the operator's choice standing.
    accept->trigger();
    panel.form.ShowRemote(kAccepted);
    QVERIFY(!accept->isChecked());
    QVERIFY(panel.form.RemoteStopped());
}

void Form1RemoteTest::menuDisabledWhileRefused() {
    Panel panel;
    panel.form.ShowRemote(Viewed(RemoteShown::kRefused));
    QAction* accept = AcceptRemote(panel.form);
    QVERIFY(!accept->isEnabled());
    QVERIFY(accept->toolTip().contains(QStringLiteral("another operator's name")));
    // Nothing has triggered the item, so the accepted view alone must enable it again and take the
    // reason out of its tooltip.
    panel.form.ShowRemote(kAccepted);
    QVERIFY(accept->isEnabled());
    QVERIFY(!accept->toolTip().contains(QStringLiteral("another operator's name")));
}

QTEST_MAIN(Form1RemoteTest)
#include "qt_form1_remote_test.moc"
