/*
 * Turns the figures gathered in each module mode into text, first a table with one column per
 * mode, then key=value lines grouped by mode. One list of rows drives both: each row holds a
 * function that takes its value out of a mode's figures as finished text. Both passes call the
 * same functions, so a number is rounded alike in both, and a row added to the list appears in
 * both.
 */
#include "bench/response_report.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iomanip>

namespace kestrane::bench {
namespace {

// An empty value prints as "none", not 0, so that a missing measurement cannot pass for an instant
// one. Otherwise one decimal is kept: 12.34 becomes "12.3".
std::string Number(std::optional<double> value) {
    if (!value) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

std::string Count(std::size_t value) { return std::to_string(value); }

// One figure: its label in the table, its name in the machine-readable
// lines, and its value in a mode.
struct Figure {
    std::string label;
    std::string name;
    std::function<std::string(const ModeFigures&)> value;
};

// Adds the same five rows for one control. The member pointer picks which ClickTimes to read, and
// name is the prefix of the keys: "up" gives "up_median_ms" and "up_held_max_ms".
void AddClickFigures(std::vector<Figure>& figures, const std::string& control, const std::string& shows,
                     const std::string& name, ClickTimes ModeFigures::*clicks) {
    // The return type is spelled out because plain deduction would copy the whole ClickTimes for
    // each figure. The rows outlive this call, so they capture this lambda by value; a reference
    // to it would dangle.
    const auto of = [clicks](const ModeFigures& mode) -> const ClickTimes& { return mode.*clicks; };
    figures.push_back({control + " -> " + shows + ", median ms", name + "_median_ms",
                       [of](const ModeFigures& m) { return Number(of(m).shown.Median()); }});
    figures.push_back({control + " -> " + shows + ", max ms", name + "_max_ms",
                       [of](const ModeFigures& m) { return Number(of(m).shown.Max()); }});
    // A click whose change was not painted in time adds no latency, so the median and max above
    // leave it out and only this count shows it.
    figures.push_back({control + ", change never shown", name + "_not_shown",
                       [of](const ModeFigures& m) { return Count(static_cast<std::size_t>(of(m).notShown)); }});
    // The held time is recorded for each click, shown or not, so it can cover more clicks than the
    // latencies above.
    figures.push_back({control + " holds window, median ms", name + "_held_median_ms",
                       [of](const ModeFigures& m) { return Number(of(m).held.Median()); }});
    figures.push_back({control + " holds window, max ms", name + "_held_max_ms",
                       [of](const ModeFigures& m) { return Number(of(m).held.Max()); }});
}

std::vector<Figure> Figures() {
    std::vector<Figure> figures;
    AddClickFigures(figures, "POWER", "status", "power", &ModeFigures::power);
    figures.push_back({"POWER on -> ON AIR, median ms", "power_on_median_ms",
                       [](const ModeFigures& m) { return Number(m.powerOnShown.Median()); }});
    figures.push_back({"POWER off -> OFF, median ms", "power_off_median_ms",
                       [](const ModeFigures& m) { return Number(m.powerOffShown.Median()); }});
    AddClickFigures(figures, "\"+\"", "display", "up", &ModeFigures::channelUp);
    AddClickFigures(figures, "TEST BAR", "box", "test_bar", &ModeFigures::testBar);
    // "Taken but not acted on" is clamped because both counts are unsigned: with 3 sends taken and
    // 5 acted on, plain subtraction would wrap to a huge number, while this gives 0.
    const std::vector<Figure> module = {
        {"requests received by module", "requests_received",
         [](const ModeFigures& m) { return Count(m.requestsReceived); }},
        {"sends received by module", "sends_received", [](const ModeFigures& m) { return Count(m.sendsReceived); }},
        {"sends taken by library (0)", "sends_accepted", [](const ModeFigures& m) { return Count(m.sendsAccepted); }},
        {"sends acted on (serial bytes)", "sends_acted_on", [](const ModeFigures& m) { return Count(m.sendsActedOn); }},
        {"taken but not acted on", "sends_not_acted_on",
         [](const ModeFigures& m) { return Count(m.sendsAccepted - std::min(m.sendsAccepted, m.sendsActedOn)); }},
        {"acted on in the window's order", "acted_on_in_order",
         [](const ModeFigures& m) { return std::string(m.actedOnInOrder ? "yes" : "no"); }},
        {"replayed after normal: requests", "replayed_requests",
         [](const ModeFigures& m) { return Count(m.replayedRequests); }},
        {"replayed after normal: sends", "replayed_sends", [](const ModeFigures& m) { return Count(m.replayedSends); }},
        {"ticks until ERROR shows", "ticks_to_error",
         [](const ModeFigures& m) { return m.ticksToError ? std::to_string(*m.ticksToError) : std::string("never"); }},
        {"times ERROR shown", "errors_shown", [](const ModeFigures& m) { return std::to_string(m.errorsShown); }},
        {"idle tick interval, mean ms", "tick_mean_ms",
         [](const ModeFigures& m) { return Number(m.idleTicks.intervals.Mean()); }},
        {"idle tick interval, max ms", "tick_max_ms",
         [](const ModeFigures& m) { return Number(m.idleTicks.intervals.Max()); }},
        {"idle tick holds window, mean ms", "tick_held_mean_ms",
         [](const ModeFigures& m) { return Number(m.idleTicks.held.Mean()); }},
        {"idle tick holds window, max ms", "tick_held_max_ms",
         [](const ModeFigures& m) { return Number(m.idleTicks.held.Max()); }},
    };
    figures.insert(figures.end(), module.begin(), module.end());
    return figures;
}

}  // namespace

void PrintReport(std::ostream& out, const std::vector<std::string>& setup, const std::vector<ModeFigures>& modes) {
    const std::vector<Figure> figures = Figures();
    std::size_t labelWidth = 0;
    for (const Figure& figure : figures) labelWidth = std::max(labelWidth, figure.label.size());
    // setw pads but does not cut, so a mode name or value longer than this pushes the rest of its
    // row to the right.
    constexpr int kColumn = 9;

    for (const std::string& line : setup) out << line << '\n';
    // A width lasts for one output but an alignment stays until changed, so each cell sets both
    // again.
    out << '\n' << std::left << std::setw(static_cast<int>(labelWidth)) << "figure";
    for (const ModeFigures& mode : modes) out << std::right << std::setw(kColumn) << mode.mode;
    out << '\n' << std::string(labelWidth + kColumn * modes.size(), '-') << '\n';
    for (const Figure& figure : figures) {
        out << std::left << std::setw(static_cast<int>(labelWidth)) << figure.label;
        for (const ModeFigures& mode : modes) out << std::right << std::setw(kColumn) << figure.value(mode);
        out << '\n';
    }
    out << '\n';
    for (const ModeFigures& mode : modes) {
        for (const Figure& figure : figures) {
            out << "panel_response mode=" << mode.mode << " figure=" << figure.name << " value=" << figure.value(mode)
                << '\n';
        }
    }
    out << std::flush;
}

}  // namespace kestrane::bench
