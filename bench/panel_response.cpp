// How quickly the panel answers the operator while the module is slow or not
// answering. The real window Form1, shown on a real X server, runs on the
// real module's library bound by its exact path; the module is a fake one on
// a umockdev mock bus in this same process. For each module mode it times
// clicks until their change is painted, counts what reached the module, and
// times the window's timer at rest. A measurement, not a test: it exits
// non-zero only when it cannot measure (no window, no module).
//
// Run it under umockdev-wrapper on an X display; scripts/measure-panel-response
// builds it and does both.
//
// usage: panel_response [--clicks N] [--idle-ms MS] [--module-library PATH]

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "bench/response_report.h"
#include "bench/response_rig.h"
#include "bench/response_session.h"
#include "panel/qt/qt_form1.h"
#include "tests/support/fake_module.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::bench {
namespace {

using panel::Form1;
using testing::FakeModule;

constexpr std::chrono::milliseconds kLateBy{45};

std::vector<ModuleMode> Modes() {
    const auto nothing = [](FakeModule&) {};
    return {
        {"normal", nothing, nothing},
        {"silent", [](FakeModule& fake) { fake.SetSilent(true); }, [](FakeModule& fake) { fake.SetSilent(false); }},
        {"late", [](FakeModule& fake) { fake.SetAnswerDelay(kLateBy); },
         [](FakeModule& fake) { fake.SetAnswerDelay(std::chrono::milliseconds(0)); }},
        {"stall", [](FakeModule& fake) { fake.StallNext(std::numeric_limits<int>::max()); },
         [](FakeModule& fake) { fake.StallNext(0); }},
        {"short", [](FakeModule& fake) { fake.SetShortAnswer(0); }, [](FakeModule& fake) { fake.SetShortAnswer(-1); }},
    };
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--clicks" && hasValue) {
            options.clicks = std::atoi(argv[++i]);
        } else if (argument == "--idle-ms" && hasValue) {
            options.idle = std::chrono::milliseconds(std::atoi(argv[++i]));
        } else if (argument == "--module-library" && hasValue) {
            options.moduleLibrary = argv[++i];
        } else {
            throw SetupError("usage: panel_response [--clicks N] [--idle-ms MS] [--module-library PATH]");
        }
    }
    if (options.clicks < 2 || options.clicks % 2 != 0) throw SetupError("--clicks takes an even number, 2 or more");
    if (options.idle.count() < 1000) throw SetupError("--idle-ms takes 1000 or more");
    return options;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    return text;
}

}  // namespace

const char* const kProgramName = "panel_response";

int Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    ResponseRig rig(argc, argv, options.moduleLibrary);
    usb::binding::Avr309Library& library = rig.Library();
    Form1 form(rig.Calls());
    QString failure;
    QObject::connect(&form, &Form1::failed, [&failure](const QString& message) { failure = message; });
    form.Load();
    if (form.HasFailed()) throw SetupError("window load failed: " + failure.toStdString());
    if (library.IsEmulator()) throw SetupError("the library loaded is the emulator's: " + library.LoadedPath());
    form.ShowModuleLibrary(library.LoadedPath(), false);

    Session session(rig.Fake(), form, rig.Calls(), options);
    session.Start();
    std::vector<ModeFigures> figures;
    for (const ModuleMode& mode : Modes()) {
        try {
            figures.push_back(session.Measure(mode));
        } catch (const SetupError& error) {
            throw SetupError(std::string(mode.name) + " mode: " + error.what());
        }
        if (form.HasFailed()) throw SetupError("the window failed: " + failure.toStdString());
    }
    const std::vector<std::string> setup = {
        "Panel response on the real module's library, fake module on a umockdev mock bus, " + UtcNow(),
        "library " + library.LoadedPath() + "; Qt " + qVersion() + " on " +
            QGuiApplication::platformName().toStdString() + "; " + std::to_string(options.clicks) +
            " clicks of each control per mode; timer at rest " + std::to_string(options.idle.count()) + " ms per mode",
        "late: every request answered " + std::to_string(kLateBy.count()) +
            " ms late; stall: every request stalled; short: every answer 0 bytes",
    };
    PrintReport(std::cout, setup, figures);
    return 0;
}

}  // namespace kestrane::bench
