#pragma once

// One measuring session on the shown window Form1 and the fake module it
// runs on: for each module mode the clicks timed, the module's records
// counted and the timer at rest timed.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/call_log.h"
#include "bench/response_report.h"
#include "bench/response_watch.h"
#include "panel/qt/qt_form1.h"
#include "tests/support/mock_bus.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrane::bench {

// The instrument cannot measure: no figures are printed.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    int clicks = 30;  // of each control, an even number so POWER and TEST BAR end as they began
    std::chrono::milliseconds idle{5000};
    std::string moduleLibrary;  // another build of libAVR309.so, to compare; empty: this build's
};

// How the module misbehaves, and how it is put right again.
struct ModuleMode {
    const char* name;
    std::function<void(testing::FakeModule&)> enter;
    std::function<void(testing::FakeModule&)> leave;
};

// The channel the fake module holds when the window starts: '4' and '5'.
inline constexpr std::uint8_t kStoredTens = '4';
inline constexpr std::uint8_t kStoredUnits = '5';

class Session {
public:
    // Throws SetupError when the window lacks a control it watches. calls
    // logs what the window asks of the library.
    Session(testing::FakeModule& fake, panel::Form1& form, const CallLog& calls, Options options);

    // Shows the window and waits for start-up: the first tick done, OFF
    // painted, the stored channel read from the module.
    void Start();
    // Starts in normal mode at rest, with the power off, and ends so.
    ModeFigures Measure(const ModuleMode& mode);

private:
    struct Clicked {
        std::optional<double> shownMs;  // empty: the change was never painted
        double heldMs = 0;
    };

    Clicked TimedClick(QWidget* control, PaintWatch& watch, std::function<bool()> shows, QPoint at = QPoint());
    Clicked ClickPower();
    Clicked ClickChannel(QPushButton* button);
    void SetPower(bool on);
    void MeasurePower(ModeFigures& figures);
    ClickTimes MeasureChannelUp();
    ClickTimes MeasureTestBar();
    std::optional<int> TicksUntilError(Clock::time_point entered) const;
    int ErrorsShown() const;
    void AwaitStatus(const char* text);
    void AwaitModuleQuiet();
    bool ShowsError() const;
    bool PowerOn() const;

    mutable bool lastPowerOn_ = false;
    testing::FakeModule& fake_;
    panel::Form1& form_;
    const CallLog& calls_;
    Options options_;
    QPushButton* power_;
    QPushButton* up_;
    QPushButton* down_;
    QCheckBox* testBar_;
    QLabel* status_;
    QLabel* units_;
    PaintWatch statusWatch_;
    LabelLog statusLog_;  // installed after the watch, so it sees the paints first
    PaintWatch testBarWatch_;
    PaintWatch unitsWatch_;
    TickWatch ticks_;
};

}  // namespace kestrane::bench
