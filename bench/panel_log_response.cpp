// What the station log adds to a click's repaint. The real window Form1,
// shown on a real X server, on the real module's library, the module a fake
// one on a umockdev mock bus, as in panel_response; measured in rounds taken
// in turn without the log and with the station log's recorder writing every
// entry durably to a folder on the ordinary disk, so that a drift of the
// machine falls on both alike. Each round times POWER, "+" and TEST BAR
// clicks until their change is painted (panel_response's instrument), with
// the module normal. A measurement, not a test: it exits non-zero only when
// it cannot measure.
//
// Run it under umockdev-wrapper on an X display; scripts/measure-panel-response
// --station-log builds it and does both.
//
// usage: panel_log_response [--clicks N] [--rounds R] [--folder DIR]
//   DIR  absolute; a new folder in it holds the log (default: the temporary folder)

#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/response_report.h"
#include "bench/response_rig.h"
#include "bench/response_session.h"
#include "panel/qt/qt_form1.h"
#include "station_log/record/log_reader.h"
#include "station_log/recorder/station_recorder.h"
#include "station_log/writer/station_log.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::bench {
namespace {

namespace fs = std::filesystem;
using testing::FakeModule;

struct LogOptions {
    int clicks = 20;  // of each control per round; even, so POWER and TEST BAR end as they began
    int rounds = 6;   // half of them with the log
    fs::path parent = fs::temp_directory_path();
};

LogOptions ParseOptions(int argc, char** argv) {
    LogOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--clicks" && hasValue) {
            options.clicks = std::atoi(argv[++i]);
        } else if (argument == "--rounds" && hasValue) {
            options.rounds = std::atoi(argv[++i]);
        } else if (argument == "--folder" && hasValue) {
            options.parent = argv[++i];
        } else {
            throw SetupError("usage: panel_log_response [--clicks N] [--rounds R] [--folder DIR]");
        }
    }
    if (options.clicks < 2 || options.clicks % 2 != 0) throw SetupError("--clicks takes an even number, 2 or more");
    if (options.rounds < 2 || options.rounds % 2 != 0) throw SetupError("--rounds takes an even number, 2 or more");
    if (!options.parent.is_absolute()) throw SetupError("--folder takes an absolute folder");
    return options;
}

// The kind of file system a folder is on, as Linux names the common ones.
std::string FileSystemOf(const fs::path& folder) {
    struct statfs status {};
    if (statfs(folder.c_str(), &status) != 0) return "unknown";
    switch (static_cast<unsigned long>(status.f_type)) {
        case 0xEF53UL: return "ext2/3/4";
        case 0x01021994UL: return "tmpfs";
        case 0x9123683EUL: return "btrfs";
        case 0x58465342UL: return "xfs";
        case 0x794C7630UL: return "overlayfs";
        default:
            return "type 0x" + [&status] {
                char text[20];
                std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(status.f_type));
                return std::string(text);
            }();
    }
}

// The clicks of one kind of round, pooled: each control's, and all of them.
struct Pool {
    ClickTimes power;
    ClickTimes up;
    ClickTimes testBar;
    ClickTimes all;
};

void Add(ClickTimes& into, const ClickTimes& times) {
    into.shown.ms.insert(into.shown.ms.end(), times.shown.ms.begin(), times.shown.ms.end());
    into.held.ms.insert(into.held.ms.end(), times.held.ms.begin(), times.held.ms.end());
    into.notShown += times.notShown;
}

void Add(Pool& pool, const ModeFigures& figures) {
    for (const auto& [kind, times] : {std::pair{&pool.power, &figures.power}, std::pair{&pool.up, &figures.channelUp},
                                      std::pair{&pool.testBar, &figures.testBar}}) {
        Add(*kind, *times);
        Add(pool.all, *times);
    }
}

std::string Number(std::optional<double> value) {
    if (!value) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

// The station log as the program keeps it: the recorder on the window's
// controller, writing to the folder.
struct StationLogged {
    station_log::writer::StationLog log;
    station_log::recorder::StationRecorder recorder;

    StationLogged(const fs::path& folder, std::vector<std::string>& warnings)
        : log(station_log::writer::StationLogOptions{folder, station_log::writer::ThisOperator(), nullptr,
                                                     [&warnings](const std::string& line) { warnings.push_back(line); },
                                                     nullptr, std::chrono::milliseconds(1000)}),
          recorder(log) {}
};

// One round on a new window, with the log or without.
ModeFigures Round(ResponseRig& rig, const Options& options, StationLogged* logged) {
    usb::binding::Avr309Library& library = rig.Library();
    auto form = std::make_unique<panel::Form1>(rig.Calls(), logged ? &logged->recorder : nullptr);
    QString failure;
    QObject::connect(form.get(), &panel::Form1::failed, [&failure](const QString& message) { failure = message; });
    if (logged) logged->recorder.PanelStarted({"bench", "Qt", library.LoadedPath(), library.IsEmulator()});
    form->Load();
    if (form->HasFailed()) throw SetupError("window load failed: " + failure.toStdString());
    Session session(rig.Fake(), *form, rig.Calls(), options);
    session.Start();
    const ModuleMode normal{"normal", [](FakeModule&) {}, [](FakeModule&) {}};
    ModeFigures figures = session.Measure(normal);
    if (form->HasFailed()) throw SetupError("the window failed: " + failure.toStdString());
    if (logged) logged->recorder.PanelClosed();
    return figures;
}

}  // namespace

const char* const kProgramName = "panel_log_response";

int Run(int argc, char** argv) {
    const LogOptions logOptions = ParseOptions(argc, argv);
    ResponseRig rig(argc, argv, std::string());
    fs::create_directories(logOptions.parent);
    const fs::path folder = logOptions.parent / ("panel-log-response-" + std::to_string(getpid()));
    fs::remove_all(folder);

    Options options;
    options.clicks = logOptions.clicks;
    options.idle = std::chrono::milliseconds(1000);
    std::vector<std::string> warnings;
    Pool without;
    Pool with;
    for (int round = 0; round < logOptions.rounds; ++round) {
        if (round % 2 == 0) {
            Add(without, Round(rig, options, nullptr));
        } else {
            StationLogged logged(folder, warnings);
            Add(with, Round(rig, options, &logged));
        }
    }
    const std::uint64_t entries = station_log::record::EntriesAfter(folder, 0).size();
    const station_log::record::Verification verified = station_log::record::VerifyLog(folder);
    fs::remove_all(folder);
    if (!warnings.empty()) throw SetupError("the station log could not be written: " + warnings.front());
    if (!verified.intact) throw SetupError("the log written does not verify: " + verified.summary);

    const auto median = [](const Latencies& l) { return l.Median(); };
    std::string added = "none";
    if (const auto a = median(with.all.shown), b = median(without.all.shown); a && b) added = Number(*a - *b);
    std::cout << "Click to repaint with and without the station log: the real window on the real module's library, "
                 "fake module on a umockdev mock bus\n"
              << "log folder " << folder.string() << " on " << FileSystemOf(logOptions.parent) << "; "
              << logOptions.rounds << " rounds in turn, each " << logOptions.clicks
              << " clicks of POWER, \"+\" and TEST BAR; " << entries << " entries written, chain intact\n\n";
    std::cout << std::left << std::setw(36) << "figure" << std::right << std::setw(13) << "without log" << std::setw(10)
              << "with log" << '\n';
    const auto row = [](const char* label, const std::string& without, const std::string& with) {
        std::cout << std::left << std::setw(36) << label << std::right << std::setw(13) << without << std::setw(10)
                  << with << '\n';
    };
    const auto rows = [&row, &median](const char* control, const char* shows, const ClickTimes& without,
                                      const ClickTimes& with) {
        row((std::string(control) + " -> " + shows + ", median ms").c_str(), Number(median(without.shown)),
            Number(median(with.shown)));
        row((std::string(control) + " holds window, median ms").c_str(), Number(median(without.held)),
            Number(median(with.held)));
    };
    rows("POWER", "status", without.power, with.power);
    rows("\"+\"", "display", without.up, with.up);
    rows("TEST BAR", "box", without.testBar, with.testBar);
    rows("every click", "its change", without.all, with.all);
    row("every click -> its change, max ms", Number(without.all.shown.Max()), Number(with.all.shown.Max()));
    row("change never shown", std::to_string(without.all.notShown), std::to_string(with.all.notShown));
    std::cout << "\nthe log adds " << added << " ms to the median click (goal: within 20 ms)\n\n"
              << "panel_log_response figure=median_without_ms value=" << Number(median(without.all.shown)) << '\n'
              << "panel_log_response figure=median_with_ms value=" << Number(median(with.all.shown)) << '\n'
              << "panel_log_response figure=median_added_ms value=" << added << std::endl;
    return 0;
}

}  // namespace kestrane::bench
