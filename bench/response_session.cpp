#include "bench/response_session.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <iostream>
#include <string>

#include "control/controller.h"
#include "tests/support/clock_elements.h"

namespace kestrane::bench {
namespace {

using panel::Form1;
using testing::FakeModule;
using testing::WireRequest;

constexpr std::uint8_t kStoredChannel = 45;
constexpr std::uint8_t kPollRequest = 7;
constexpr std::uint8_t kSendRequest = 10;
constexpr std::chrono::milliseconds kPaintTimeout{1500};
constexpr std::chrono::milliseconds kErrorWait{2000};
constexpr std::chrono::milliseconds kQuietAfterNormal{1500};
constexpr std::chrono::milliseconds kStartTimeout{10000};
constexpr std::chrono::milliseconds kQuietFor{300};
constexpr std::chrono::milliseconds kQuietTimeout{5000};

template <typename Widget>
Widget* Found(Form1& form, const char* name) {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) throw SetupError(std::string("the window has no control ") + name);
    return widget;
}

// The display cell of the channel's units digit, which every step changes.
QLabel* UnitsCell(Form1& form) {
    QLabel* cell = testing::ClockElement(form, 1);
    if (cell == nullptr) throw SetupError("the display has no units cell");
    return cell;
}

qint64 PictureKey(const QLabel* label) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return label->pixmap().cacheKey();
#else
    return label->pixmap(Qt::ReturnByValue).cacheKey();
#endif
}

// The middle of the check box's indicator, where a click always toggles it.
QPoint IndicatorCentre(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

void Record(ClickTimes& times, std::optional<double> shownMs, double heldMs) {
    if (shownMs) {
        times.shown.ms.push_back(*shownMs);
    } else {
        ++times.notShown;
    }
    times.held.ms.push_back(heldMs);
}

// A pause that falls at a different point of the 127 ms tick each time.
void PauseAfterClick(int click) { RunFor(std::chrono::milliseconds(20 + (click * 53) % kTimerIntervalMs)); }

std::size_t CountFrom(const std::vector<WireRequest>& wire, std::size_t first,
                      const std::function<bool(const WireRequest&)>& counted) {
    return static_cast<std::size_t>(
        std::count_if(wire.begin() + static_cast<std::ptrdiff_t>(std::min(first, wire.size())), wire.end(), counted));
}

QString PowerText(bool on) { return on ? QStringLiteral("ON AIR") : QStringLiteral("OFF"); }

bool IsPoll(const WireRequest& request) { return request.request == kPollRequest; }

std::vector<CallLog::Call> CallsFrom(const std::vector<CallLog::Call>& calls, std::size_t first) {
    return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(first, calls.size())), calls.end()};
}

// The serial bytes of the sends the library took (result 0), in order.
std::vector<std::uint8_t> AcceptedSends(const std::vector<CallLog::Call>& calls) {
    std::vector<std::uint8_t> bytes;
    for (const CallLog::Call& call : calls) {
        if (call.request.request == kSendRequest && call.result == 0) {
            bytes.push_back(static_cast<std::uint8_t>(call.request.value));
        }
    }
    return bytes;
}

// True when every item of part is in whole, in the same order.
template <typename Item>
bool InOrderWithin(const std::vector<Item>& part, const std::vector<Item>& whole) {
    auto next = whole.begin();
    for (const Item& item : part) {
        next = std::find(next, whole.end(), item);
        if (next == whole.end()) return false;
        ++next;
    }
    return true;
}

// The items of seen that none of made (taken in order, each once) accounts for.
template <typename Item>
std::size_t Unaccounted(const std::vector<Item>& seen, std::vector<Item> made) {
    std::size_t unaccounted = 0;
    for (const Item& item : seen) {
        const auto found = std::find(made.begin(), made.end(), item);
        if (found == made.end()) {
            ++unaccounted;
        } else {
            made.erase(made.begin(), found + 1);
        }
    }
    return unaccounted;
}

}  // namespace

Session::Session(FakeModule& fake, Form1& form, const CallLog& calls, Options options)
    : fake_(fake),
      form_(form),
      calls_(calls),
      options_(options),
      power_(Found<QPushButton>(form, "Power_sw")),
      up_(Found<QPushButton>(form, "UP")),
      down_(Found<QPushButton>(form, "down")),
      testBar_(Found<QCheckBox>(form, "Test_SW")),
      status_(Found<QLabel>(form, "status")),
      units_(UnitsCell(form)),
      statusWatch_(status_),
      statusLog_(status_),
      testBarWatch_(testBar_),
      unitsWatch_(units_),
      ticks_(Found<QTimer>(form, "Timer1")) {}

void Session::Start() {
    statusWatch_.Arm([this] { return status_->text() == QLatin1String("OFF") || ShowsError(); });
    form_.show();
    const Clock::time_point giveUp = Clock::now() + kStartTimeout;
    while (form_.windowHandle() == nullptr || !form_.windowHandle()->isExposed()) {
        if (Clock::now() > giveUp) throw SetupError("the window was not shown on the display");
        RunFor(std::chrono::milliseconds(10));
    }
    if (!statusWatch_.Wait(kStartTimeout)) throw SetupError("the window never painted its status after start-up");
    // The library carries out the window's requests on its own thread.
    const auto polled = [this] { return CountFrom(fake_.Wire(), 0, IsPoll) > 0; };
    const auto tuned = [this] {
        const auto serial = fake_.Serial();
        return std::find(serial.begin(), serial.end(), ChannelByte(kStoredChannel)) != serial.end();
    };
    const Clock::time_point giveUpOnModule = Clock::now() + kErrorWait;
    while (!(polled() && tuned()) && Clock::now() < giveUpOnModule) RunFor(std::chrono::milliseconds(10));
    const auto wire = fake_.Wire();
    if (ShowsError() || !polled() || !tuned()) {
        throw SetupError("the panel did not find the fake module: it shows " + status_->text().toStdString() +
                         ", the module saw " + std::to_string(wire.size()) + " requests");
    }
    RunFor(std::chrono::milliseconds(500));
}

ModeFigures Session::Measure(const ModuleMode& mode) {
    ModeFigures figures;
    figures.mode = mode.name;
    const std::size_t wireAtStart = fake_.Wire().size();
    const std::size_t serialAtStart = fake_.Serial().size();
    const std::size_t callsAtStart = calls_.Calls().size();
    statusLog_.Restart();
    ticks_.Restart();
    const Clock::time_point entered = Clock::now();
    mode.enter(fake_);

    RunFor(options_.idle);
    figures.idleTicks = FiguresOf(ticks_.Ticks());
    figures.ticksToError = TicksUntilError(entered);
    MeasurePower(figures);
    figures.channelUp = MeasureChannelUp();
    figures.testBar = MeasureTestBar();
    SetPower(false);
    figures.errorsShown = ErrorsShown();
    // What the library still holds queued reaches a late module in its time.
    AwaitModuleQuiet();

    const auto wire = fake_.Wire();
    const auto serial = fake_.Serial();
    const std::size_t callsAtNormal = calls_.Calls().size();
    figures.requestsReceived = wire.size() - wireAtStart;
    figures.sendsReceived =
        CountFrom(wire, wireAtStart, [](const WireRequest& r) { return r.request == kSendRequest; });
    const std::vector<std::uint8_t> accepted =
        AcceptedSends({calls_.Calls().begin() + static_cast<std::ptrdiff_t>(callsAtStart),
                       calls_.Calls().begin() + static_cast<std::ptrdiff_t>(callsAtNormal)});
    const std::vector<std::uint8_t> actedOn(serial.begin() + static_cast<std::ptrdiff_t>(serialAtStart), serial.end());
    figures.sendsAccepted = accepted.size();
    figures.sendsActedOn = actedOn.size();
    figures.actedOnInOrder = InOrderWithin(actedOn, accepted);
    mode.leave(fake_);

    // Back to normal with nothing clicked: what reaches the module beyond the
    // polls and what the window asks for now (the recovery after ERROR) was
    // made before, and is carried out late.
    RunFor(kQuietAfterNormal);
    AwaitStatus("OFF");
    const std::vector<CallLog::Call> callsAfter = CallsFrom(calls_.Calls(), callsAtNormal);
    std::vector<WireRequest> madeAfter;
    for (const CallLog::Call& call : callsAfter) madeAfter.push_back(call.request);
    std::vector<WireRequest> seenAfter;
    const auto wireNow = fake_.Wire();
    std::copy_if(wireNow.begin() + static_cast<std::ptrdiff_t>(wire.size()), wireNow.end(),
                 std::back_inserter(seenAfter), [](const WireRequest& r) { return !IsPoll(r); });
    figures.replayedRequests = Unaccounted(seenAfter, madeAfter);
    const auto serialNow = fake_.Serial();
    figures.replayedSends = Unaccounted(
        std::vector<std::uint8_t>(serialNow.begin() + static_cast<std::ptrdiff_t>(serial.size()), serialNow.end()),
        AcceptedSends(callsAfter));
    return figures;
}

// Until no request but polls has reached the module for a while.
void Session::AwaitModuleQuiet() {
    const Clock::time_point giveUp = Clock::now() + kQuietTimeout;
    std::size_t seen = 0;
    Clock::time_point changed = Clock::now();
    while (Clock::now() - changed < kQuietFor && Clock::now() < giveUp) {
        const auto wire = fake_.Wire();
        const std::size_t count = static_cast<std::size_t>(
            std::count_if(wire.begin(), wire.end(), [](const WireRequest& r) { return !IsPoll(r); }));
        if (count != seen) {
            seen = count;
            changed = Clock::now();
        }
        RunFor(std::chrono::milliseconds(20));
    }
}

// From the click's delivery (press and release) until its change is
// painted, and until the click gives the window's thread back.
Session::Clicked Session::TimedClick(QWidget* control, PaintWatch& watch, std::function<bool()> shows, QPoint at) {
    watch.Arm(std::move(shows));
    const Clock::time_point delivered = Clock::now();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
    Clicked clicked;
    clicked.heldMs = Milliseconds(Clock::now() - delivered);
    if (const auto painted = watch.Wait(kPaintTimeout)) clicked.shownMs = Milliseconds(*painted - delivered);
    return clicked;
}

bool Session::ShowsError() const { return status_->text() == QLatin1String("ERROR"); }

// The status says so after every click and every recovery; while "ERROR"
// shows, the power is what the last click left it.
bool Session::PowerOn() const {
    if (status_->text() == PowerText(true)) lastPowerOn_ = true;
    if (status_->text() == PowerText(false)) lastPowerOn_ = false;
    return lastPowerOn_;
}

Session::Clicked Session::ClickPower() {
    const bool wasOn = PowerOn();
    const QString expected = PowerText(!wasOn);
    const Clicked clicked = TimedClick(power_, statusWatch_, [this, expected] { return status_->text() == expected; });
    // A tick that finds no module may paint ERROR over the new text first.
    if (!ShowsError() && PowerOn() == wasOn) throw SetupError("POWER did not take the click");
    lastPowerOn_ = !wasOn;
    return clicked;
}

void Session::SetPower(bool on) {
    if (PowerOn() == on) return;
    ClickPower();
    PauseAfterClick(0);
}

void Session::MeasurePower(ModeFigures& figures) {
    for (int click = 0; click < options_.clicks; ++click) {
        const bool turningOn = !PowerOn();
        const Clicked clicked = ClickPower();
        Record(figures.power, clicked.shownMs, clicked.heldMs);
        Latencies& direction = turningOn ? figures.powerOnShown : figures.powerOffShown;
        if (clicked.shownMs) direction.ms.push_back(*clicked.shownMs);
        PauseAfterClick(click);
    }
}

Session::Clicked Session::ClickChannel(QPushButton* button) {
    const qint64 before = PictureKey(units_);
    return TimedClick(button, unitsWatch_, [this, before] { return PictureKey(units_) != before; });
}

// "+" is timed; "-" after it keeps the channel where it was. The display
// follows them only while the power is on.
ClickTimes Session::MeasureChannelUp() {
    ClickTimes times;
    for (int click = 0; click < options_.clicks; ++click) {
        SetPower(true);
        const Clicked clicked = ClickChannel(up_);
        Record(times, clicked.shownMs, clicked.heldMs);
        PauseAfterClick(click);
        ClickChannel(down_);
        PauseAfterClick(click + 1);
    }
    return times;
}

// While the power is on, so that each click sends.
ClickTimes Session::MeasureTestBar() {
    ClickTimes times;
    for (int click = 0; click < options_.clicks; ++click) {
        SetPower(true);
        const bool wasChecked = testBar_->isChecked();
        const Clicked clicked = TimedClick(
            testBar_, testBarWatch_, [this, wasChecked] { return testBar_->isChecked() != wasChecked; },
            IndicatorCentre(testBar_));
        if (testBar_->isChecked() == wasChecked) throw SetupError("TEST BAR did not take the click");
        Record(times, clicked.shownMs, clicked.heldMs);
        PauseAfterClick(click);
    }
    return times;
}

// Ticks from entering the mode up to the one after which ERROR was first
// painted, within the wait.
std::optional<int> Session::TicksUntilError(Clock::time_point entered) const {
    for (const LabelLog::Painted& paint : statusLog_.Paints()) {
        if (paint.time - entered > kErrorWait) break;
        if (paint.text != QLatin1String("ERROR")) continue;
        const auto& ticks = ticks_.Ticks();
        const auto before = [&paint](const TickWatch::Tick& tick) { return tick.begun <= paint.time; };
        return static_cast<int>(std::count_if(ticks.begin(), ticks.end(), before));
    }
    return std::nullopt;
}

int Session::ErrorsShown() const {
    int shown = 0;
    QString previous;
    for (const LabelLog::Painted& paint : statusLog_.Paints()) {
        if (paint.text == QLatin1String("ERROR") && previous != paint.text) ++shown;
        previous = paint.text;
    }
    return shown;
}

void Session::AwaitStatus(const char* text) {
    if (status_->text() == QLatin1String(text)) return;
    statusWatch_.Arm([this, text] { return status_->text() == QLatin1String(text); });
    if (!statusWatch_.Wait(kErrorWait)) {
        std::cerr << "panel_response: the status did not return to " << text << " with the module normal\n";
    }
}

}  // namespace kestrane::bench
