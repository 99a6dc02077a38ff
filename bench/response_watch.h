#pragma once

// What the panel's response is measured with: the moment a widget has
// painted what an event changed, the ticks of the window's timer, and the
// figures made of them.

#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QEvent;
class QTimer;

namespace kestrane::bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration);

// Runs the event loop for this long.
void RunFor(std::chrono::milliseconds duration);

// Watches one widget's paints. Once armed, the first paint after which
// `shows` holds is kept; its time is taken once the widget has painted
// itself, so it covers the whole paint.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget);
    ~PaintWatch() override;
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    void Arm(std::function<bool()> shows);
    // Runs the event loop until that paint, or until the timeout; empty then.
    std::optional<Clock::time_point> Wait(std::chrono::milliseconds timeout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    std::function<bool()> shows_;
    std::optional<Clock::time_point> painted_;
    std::function<void()> stopWaiting_;
};

// Every paint of a label since the last Restart, with the text it showed.
class LabelLog : public QObject {
public:
    struct Painted {
        Clock::time_point time;
        QString text;
    };

    explicit LabelLog(QLabel* label);
    ~LabelLog() override;
    LabelLog(const LabelLog&) = delete;
    LabelLog& operator=(const LabelLog&) = delete;

    void Restart() { paints_.clear(); }
    const std::vector<Painted>& Paints() const { return paints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
    std::vector<Painted> paints_;
};

// The timer's ticks: when each begins, before the window handles it, and
// when the window's handler is done with it.
class TickWatch : public QObject {
public:
    struct Tick {
        Clock::time_point begun;
        std::optional<Clock::time_point> handled;
    };

    // Made after the window, so its slot runs after the window's handler.
    explicit TickWatch(QTimer* timer);
    ~TickWatch() override;
    TickWatch(const TickWatch&) = delete;
    TickWatch& operator=(const TickWatch&) = delete;

    void Restart() { ticks_.clear(); }
    const std::vector<Tick>& Ticks() const { return ticks_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* timer_;
    std::vector<Tick> ticks_;
};

// Times in milliseconds.
struct Latencies {
    std::vector<double> ms;

    std::optional<double> Median() const;
    std::optional<double> Mean() const;
    std::optional<double> Max() const;
};

// The clicks of one control: from delivery until the change is painted, and
// until the click gives the window's thread back.
struct ClickTimes {
    Latencies shown;
    int notShown = 0;  // clicks whose change was never painted
    Latencies held;
};

struct TickFigures {
    Latencies intervals;  // from one tick's beginning to the next's
    Latencies held;       // from a tick's beginning until its handler is done
};

TickFigures FiguresOf(const std::vector<TickWatch::Tick>& ticks);

}  // namespace kestrane::bench
