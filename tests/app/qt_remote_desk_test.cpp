// The desk remote operation crosses on the Qt window, with the panel's own
// station (its log on a scratch folder) on the emulated module: a request
// posted from monitoring's thread runs on the window's thread, as the click,
// and is answered there with the entry it made; every request is answered
// exactly once, also those still queued when the window closes; monitoring's
// view reaches Label1; the context menu's stop and resume are in the log.

#include <QAction>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/panel_station.h"
#include "app/qt_remote_desk.h"
#include "station_log/record/entry.h"
#include "station_log/record/log_reader.h"
#include "tests/panel/qt_form1_support.h"
#include "tests/support/scratch_folder.h"

using namespace kestrane::testing;
using kestrane::RemoteAnswer;
using kestrane::RemoteRequest;
using kestrane::RemoteResult;
using kestrane::RemoteSetting;
using kestrane::app::PanelStation;
using kestrane::app::QtRemoteDesk;
namespace monitoring = kestrane::monitoring;
namespace record = kestrane::station_log::record;

namespace {

const monitoring::RemoteControlView kAccepted{
    monitoring::RemoteControl::kAccepted, "mqtts://broker.example:8883", {"alice"}};

// Every answer given, by command id, with the thread it was given on.
class Answers {
public:
    // The callback keeps a plain pointer to this object, so an Answers must outlive every request
    // still waiting for its answer.
    QtRemoteDesk::Answer For(const std::string& id) {
        return [this, id](const RemoteAnswer& answer) {
            const std::lock_guard lock(mutex_);
            given_[id].push_back({answer, QThread::currentThread()});
        };
    }
    // Asking for an id that has no answer yet makes an empty list and gives 0, which lets a test
    // poll it; this is also why the method can't be const.
    std::size_t Count(const std::string& id) {
        const std::lock_guard lock(mutex_);
        return given_[id].size();
    }
    // Needs at least one answer under the id, since front() of an empty list is undefined; the
    // tests check Count first. Given two answers, it returns the earlier.
    RemoteAnswer Answer(const std::string& id) {
        const std::lock_guard lock(mutex_);
        return given_[id].front().answer;
    }
    QThread* Thread(const std::string& id) {
        const std::lock_guard lock(mutex_);
        return given_[id].front().thread;
    }

private:
    struct Given {
        RemoteAnswer answer;
        QThread* thread;
    };
    // Guards given_, which is written on whichever thread an answer is given and read from the
    // test's own.
    std::mutex mutex_;
    std::map<std::string, std::vector<Given>> given_;
};

// The texts a label was painted with, in order (the window's thread only).
class PaintedTexts final : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A filter sees the event before the label does, so this is the text the paint is about to
        // draw.
        if (event->type() == QEvent::Paint) texts << label_->text();
        // False passes the event on to the label; true would swallow the paint and leave the
        // screen unchanged.
        return false;
    }

private:
    QLabel* label_;
};

RemoteRequest Request(const std::string& id, RemoteSetting setting, int value) { return {"alice", id, setting, value}; }

// The panel as the program keeps it: the station's log on a scratch folder,
// no monitoring, the window on the emulated module watched by the recorder.
struct Station {
    // The body runs after all members are built, so the form and the desk already exist when the
    // panel's start is recorded.
    explicit Station(const std::filesystem::path& logFolder)
        : station(logFolder, std::nullopt, [](const std::string&) {}) {
        station.Recorder().PanelStarted({"3.05", "Qt", module.LoadedPath(), true, ""});
    }
    // The order of these members matters: the form takes the module and the recorder, the desk
    // takes the form and the recorder. They are destroyed in reverse, so nothing here loses what
    // it refers to while still in use.
    kestrane::usb::binding::Avr309Library module;
    PanelStation station;
    Form1 form{module, &station.Recorder()};
    std::shared_ptr<QtRemoteDesk> desk = QtRemoteDesk::Make(form, station.Recorder());
};

// On return every request has been posted, in the order given, but not necessarily answered: those
// that need the window's thread wait until the test turns its event loop. The join also keeps the
// captured references valid.
void PostFromAnotherThread(QtRemoteDesk& desk, Answers& answers, const std::vector<RemoteRequest>& requests) {
    std::thread monitoringThread([&] {
        for (const RemoteRequest& request : requests) desk.Post(request, answers.For(request.commandId));
    });
    monitoringThread.join();
}

std::vector<record::PlacedEntry> EntriesOf(const std::filesystem::path& logFolder, std::string_view event) {
    std::vector<record::PlacedEntry> found;
    for (record::PlacedEntry& placed : record::EntriesAfter(logFolder, 0)) {
        // Leaves out entries such as the panel's start, which every Station records, so a test can
        // count one kind of event.
        if (placed.entry.event == event) found.push_back(std::move(placed));
    }
    return found;
}

}  // namespace

// Qt Test runs the private slots as tests, with initTestCase once before them and init before each
// one. The tests share one emulator state folder, hence the reset in init.
class QtRemoteDeskTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(scratch_.has_value());
        // Neither the user's monitoring configuration nor their emulator.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch_->path() / "config").string()));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((scratch_->path() / "state").string()));
        UseScratchEmulator(stateFolder_);
    }
    void init() { ResetEmulator(); }

    void postedRequestRunsOnTheWindowsThread();
    void everyRequestAnsweredOnceAlsoAtClose();
    void monitoringsViewReachesLabel1();
    void menuStopAndResumeAreLogged();

private:
    // Each test passes a name of its own, so entries counted in one log can't come from another
    // test.
    std::filesystem::path LogFolder(const char* name) const { return scratch_->path() / name; }

    std::optional<ScratchFolder> scratch_{std::in_place, "remotewin-"};
    QTemporaryDir stateFolder_;
};

void QtRemoteDeskTest::postedRequestRunsOnTheWindowsThread() {
    const std::filesystem::path logFolder = LogFolder("log-run");
    Station panel(logFolder);
    panel.form.Load();
    panel.form.show();
    QTRY_COMPARE(StatusText(panel.form), QStringLiteral("OFF"));
    panel.desk->Show(kAccepted);

    // The window must be exposed to get paint events, and those from showing it are handled before
    // the filter goes in. What the filter then collects comes after "OFF" was up.
    QTRY_VERIFY(QTest::qWaitForWindowExposed(&panel.form));
    QCoreApplication::processEvents();
    PaintedTexts statusPainted(Control<QLabel>(panel.form, "status"));
    QStringList paintedBeforeAnswer;
    Answers answers;
    const QtRemoteDesk::Answer keep = answers.For("on-1");
    std::thread monitoringThread([&] {
        panel.desk->Post(Request("on-1", RemoteSetting::kOnAir, 1), [&](const RemoteAnswer& given) {
            // Copied at the moment of the answer, so an "ON AIR" painted later can't satisfy the
            // check below. No lock is needed: the answer runs on the thread that reads the list.
            paintedBeforeAnswer = statusPainted.texts;  // the answer comes on the window's thread
            keep(given);
        });
    });
    // This join relies on Post not waiting for its answer: the answer needs this thread's event
    // loop, which turns only in the QTRY_COMPARE that follows.
    monitoringThread.join();
    QTRY_COMPARE(answers.Count("on-1"), std::size_t{1});
    // "ON AIR" was on the screen before the answer went.
    QVERIFY2(paintedBeforeAnswer.contains(QStringLiteral("ON AIR")), qPrintable(paintedBeforeAnswer.join(',')));
    QCOMPARE(answers.Thread("on-1"), panel.form.thread());
    const RemoteAnswer answer = answers.Answer("on-1");
    QCOMPARE(answer.result, RemoteResult::kDone);
    QCOMPARE(StatusText(panel.form), QStringLiteral("ON AIR"));

    const std::vector<record::PlacedEntry> onAir = EntriesOf(logFolder, record::kEventOnAir);
    QCOMPARE(onAir.size(), std::size_t{1});
    QVERIFY(answer.sequence.has_value());
    // The operator's side gets the log's own sequence number, so an answer can be matched to the
    // entry it caused.
    QCOMPARE(*answer.sequence, onAir.front().entry.sequence);

    // Already so: answered, nothing recorded, no sequence.
    PostFromAnotherThread(*panel.desk, answers, {Request("on-2", RemoteSetting::kOnAir, 1)});
    QTRY_COMPARE(answers.Count("on-2"), std::size_t{1});
    QCOMPARE(answers.Answer("on-2").result, RemoteResult::kAlready);
    QVERIFY(!answers.Answer("on-2").sequence.has_value());
    QCOMPARE(EntriesOf(logFolder, record::kEventOnAir).size(), std::size_t{1});
    panel.desk->Close();
}

void QtRemoteDeskTest::everyRequestAnsweredOnceAlsoAtClose() {
    Station panel(LogFolder("log-close"));
    panel.form.Load();
    panel.desk->Show(kAccepted);
    // Drops what loading the form sent to the module, so the empty SentBytes at the end speaks for
    // the requests alone.
    ClearEmulatorRecords();

    Answers answers;
    const std::vector<RemoteRequest> queued{Request("q-1", RemoteSetting::kOnAir, 1),
                                            Request("q-2", RemoteSetting::kTestBar, 1),
                                            Request("q-3", RemoteSetting::kFineTuning, 3)};
    // No event loop turns between these posts and Close, so all three are still queued when the
    // desk closes.
    PostFromAnotherThread(*panel.desk, answers, queued);
    panel.desk->Close();  // the window's loop has ended before any ran
    PostFromAnotherThread(*panel.desk, answers, {Request("late", RemoteSetting::kOnAir, 1)});
    // Gives calls left in the event queue the chance to run; a second answer to any request would
    // raise its count to 2 and fail below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    for (const char* id : {"q-1", "q-2", "q-3", "late"}) {
        QCOMPARE(answers.Count(id), std::size_t{1});
        QCOMPARE(answers.Answer(id).result, RemoteResult::kRefused);
        QCOMPARE(answers.Answer(id).reason, std::string(kestrane::panel::kPanelClosingReason));
    }
    QCOMPARE(answers.Thread("q-1"), panel.form.thread());  // Close runs on the window's thread
    QCOMPARE(SentBytes(), QList<int>{});
}

void QtRemoteDeskTest::monitoringsViewReachesLabel1() {
    Station panel(LogFolder("log-view"));
    panel.form.ShowModuleLibrary(panel.module.LoadedPath(), false);
    std::thread monitoringThread([&] { panel.desk->Show(kAccepted); });
    monitoringThread.join();
    // Show was called on another thread, so the label is polled while the event loop brings the
    // view over.
    QTRY_COMPARE(Control<QLabel>(panel.form, "Label1")->text(), QStringLiteral("REMOTE"));
    QVERIFY(Control<QLabel>(panel.form, "Label1")->toolTip().contains(QStringLiteral("alice through mqtts://")));

    // Differs from kAccepted in its state alone, so the new label text can come only from that.
    const monitoring::RemoteControlView refused{monitoring::RemoteControl::kRefused, kAccepted.broker,
                                                kAccepted.operators};
    std::thread again([&] { panel.desk->Show(refused); });
    again.join();
    QTRY_COMPARE(Control<QLabel>(panel.form, "Label1")->text(), QStringLiteral("REMOTE REFUSED"));
    panel.desk->Close();
}

void QtRemoteDeskTest::menuStopAndResumeAreLogged() {
    const std::filesystem::path logFolder = LogFolder("log-menu");
    {
        // The block ends the panel before the log is read back.
        Station panel(logFolder);
        // Has to come before the first trigger, as it ties the form's stop and resume to the
        // station that logs them.
        kestrane::app::ConnectRemoteStops(panel.form, panel.station);
        panel.form.Load();
        panel.desk->Show(kAccepted);
        QAction* accept = panel.form.findChild<QAction*>(QStringLiteral("acceptRemote"));
        QVERIFY(accept != nullptr);

        // The first trigger stops remote commands and the second, below, resumes them.
        accept->trigger();
        Answers answers;
        PostFromAnotherThread(*panel.desk, answers, {Request("while-stopped", RemoteSetting::kOnAir, 1)});
        // The answer must be in before the resume: a request still queued then could run as an
        // accepted one.
        QTRY_COMPARE(answers.Count("while-stopped"), std::size_t{1});
        QCOMPARE(answers.Answer("while-stopped").reason, std::string(kestrane::kStoppedByLocalOperator));
        accept->trigger();
        panel.desk->Close();
        panel.station.Close();
    }
    std::vector<std::string> events;
    for (const record::PlacedEntry& placed : record::EntriesAfter(logFolder, 0)) {
        // Matches names that begin with "remote". The list compared below is exact, so the request
        // refused while stopped must add no such entry.
        if (placed.entry.event.rfind("remote", 0) == 0) events.push_back(placed.entry.event);
    }
    QCOMPARE(events, (std::vector<std::string>{std::string(record::kEventRemoteCommandsStopped),
                                               std::string(record::kEventRemoteCommandsResumed)}));
}

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included after it.
QTEST_MAIN(QtRemoteDeskTest)
#include "qt_remote_desk_test.moc"
