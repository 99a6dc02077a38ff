/*
 * Measures a Qt window with event filters that note steady-clock times as paint and timer events
 * arrive, then turns those times into figures. A PaintWatch is armed with a condition before the
 * action that should change the widget, and Wait then runs the event loop until a matching paint
 * or the timeout. LabelLog and TickWatch just collect records, and FiguresOf and Latencies reduce
 * times to milliseconds.
 */
#include "bench/response_watch.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <numeric>

namespace kestrane::bench {

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void RunFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

PaintWatch::PaintWatch(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }

PaintWatch::~PaintWatch() { widget_->removeEventFilter(this); }

void PaintWatch::Arm(std::function<bool()> shows) {
    shows_ = std::move(shows);
    painted_.reset();
}

// The paint may come between Arm and Wait; then no loop runs and the kept time is returned at
// once. Waiting ends with the watch disarmed, so a new measurement needs a new Arm.
std::optional<Clock::time_point> PaintWatch::Wait(std::chrono::milliseconds timeout) {
    if (!painted_ && shows_) {
        QEventLoop loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        stopWaiting_ = [&loop] { loop.quit(); };
        loop.exec();
        // The lambda refers to the local loop, so it must be dropped before the loop is destroyed.
        stopWaiting_ = nullptr;
    }
    shows_ = nullptr;
    return painted_;
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_ || event->type() != QEvent::Paint || !shows_ || painted_) return false;
    // The widget paints first, so the time includes its own paint.
    const bool handled = watched->event(event);
    if (shows_()) {
        painted_ = Clock::now();
        if (stopWaiting_) stopWaiting_();
    }
    // When true, this tells Qt the event was dealt with, so the widget does not paint a second
    // time.
    return handled;
}

LabelLog::LabelLog(QLabel* label) : label_(label) { label_->installEventFilter(this); }

LabelLog::~LabelLog() { label_->removeEventFilter(this); }

bool LabelLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_ && event->type() == QEvent::Paint) paints_.push_back({Clock::now(), label_->text()});
    return false;
}

TickWatch::TickWatch(QTimer* timer) : timer_(timer) {
    timer_->installEventFilter(this);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A Restart while a tick is being handled leaves no entry to complete, hence the test for
        // empty.
        if (!ticks_.empty() && !ticks_.back().handled) ticks_.back().handled = Clock::now();
    });
}

TickWatch::~TickWatch() { timer_->removeEventFilter(this); }

bool TickWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == timer_ && event->type() == QEvent::Timer &&
        static_cast<QTimerEvent*>(event)->timerId() == timer_->timerId()) {
        ticks_.push_back({Clock::now(), std::nullopt});
    }
    return false;
}

std::optional<double> Latencies::Median() const {
    if (ms.empty()) return std::nullopt;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    // For 4, 1, 3, 2 the middle is 2, and the sorted values at 1 and 2 average to 2.5.
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<double> Latencies::Max() const {
    if (ms.empty()) return std::nullopt;
    return *std::max_element(ms.begin(), ms.end());
}

std::optional<double> Latencies::Mean() const {
    if (ms.empty()) return std::nullopt;
    return std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
}

TickFigures FiguresOf(const std::vector<TickWatch::Tick>& ticks) {
    TickFigures figures;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (i > 0) figures.intervals.ms.push_back(Milliseconds(ticks[i].begun - ticks[i - 1].begun));
        if (ticks[i].handled) figures.held.ms.push_back(Milliseconds(*ticks[i].handled - ticks[i].begun));
    }
    return figures;
}

}  // namespace kestrane::bench
