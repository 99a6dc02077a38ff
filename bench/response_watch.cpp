#include "bench/response_watch.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <numeric>

namespace kestrane::bench {

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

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

std::optional<Clock::time_point> PaintWatch::Wait(std::chrono::milliseconds timeout) {
    if (!painted_ && shows_) {
        QEventLoop loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        stopWaiting_ = [&loop] { loop.quit(); };
        loop.exec();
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
    return handled;
}

LabelLog::LabelLog(QLabel* label) : label_(label) { label_->installEventFilter(this); }

LabelLog::~LabelLog() { label_->removeEventFilter(this); }

bool LabelLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_ && event->type() == QEvent::Paint) paints_.push_back({Clock::now(), label_->text()});
    return false;
}

TickWatch::TickWatch(QTimer* timer) : timer_(timer) { timer_->installEventFilter(this); }

TickWatch::~TickWatch() { timer_->removeEventFilter(this); }

bool TickWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == timer_ && event->type() == QEvent::Timer &&
        static_cast<QTimerEvent*>(event)->timerId() == timer_->timerId()) {
        ticks_.push_back(Clock::now());
    }
    return false;
}

std::optional<double> Latencies::Median() const {
    if (ms.empty()) return std::nullopt;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<double> Latencies::Max() const {
    if (ms.empty()) return std::nullopt;
    return *std::max_element(ms.begin(), ms.end());
}

TickIntervals IntervalsOf(const std::vector<Clock::time_point>& ticks) {
    TickIntervals figures;
    if (ticks.size() < 2) return figures;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back(Milliseconds(ticks[i] - ticks[i - 1]));
    figures.intervals = static_cast<int>(gaps.size());
    figures.meanMs = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
    figures.maxMs = *std::max_element(gaps.begin(), gaps.end());
    return figures;
}

}  // namespace kestrane::bench
