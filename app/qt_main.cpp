// The program on Qt: lets Qt take its own options, reads the rest of the
// command line, binds the module library it names and runs the panel's
// window until it closes.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/display_check.h"
#include "app/module_choice.h"
#include "app/panel_log.h"
#include "app/panel_run.h"
#include "monitoring/monitoring_start.h"
#include "monitoring/station_monitoring.h"
#include "panel/qt/qt_form1.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {
namespace {

using usb::binding::ModuleLibraryChoice;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

void NameTheApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRANE_VERSION));
}

// An argument's bytes as text for the parser, kept whole: one that is not
// UTF-8 has each byte above 0x7f carried as U+DC00 plus the byte, a lone
// surrogate no UTF-8 text decodes to, and ArgumentBytes gives the bytes back.
QString ArgumentText(const char* argument) {
    const QByteArray bytes(argument);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes) return text;
    QString escaped;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        escaped += code < 0x80 ? QChar(code) : QChar(static_cast<char16_t>(0xDC00 + code));
    }
    return escaped;
}

std::string ArgumentBytes(const QString& text) {
    const bool escaped =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
    if (!escaped) return text.toStdString();
    std::string bytes;
    for (const QChar c : text) bytes += static_cast<char>(c.unicode() >= 0xDC00 ? c.unicode() - 0xDC00 : c.unicode());
    return bytes;
}

// The arguments with the platform set to offscreen, for reading the
// command line where no display can be opened: without the platform named
// and the X platform's own options, which only that platform takes.
std::vector<char*> OnOffscreenPlatform(int argc, char* argv[]) {
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    static constexpr std::string_view kWithValue[] = {"platform", "display", "geometry", "name", "visual"};
    static constexpr std::string_view kAlone[] = {"sync", "cmap"};
    std::vector<char*> arguments{argv[0], platformOption, offscreen};
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (name.rfind("--", 0) == 0) name.remove_prefix(1);
        name.remove_prefix(name.empty() || name[0] != '-' ? name.size() : 1);
        if (std::find(std::begin(kWithValue), std::end(kWithValue), name) != std::end(kWithValue)) {
            ++i;  // and its value, as Qt takes it
        } else if (std::find(std::begin(kAlone), std::end(kAlone), name) == std::end(kAlone)) {
            arguments.push_back(argv[i]);
        }
    }
    arguments.push_back(nullptr);
    return arguments;
}

struct CommandLine {
    ModuleLibraryChoice module;
    std::filesystem::path stationLog;
    std::optional<std::filesystem::path> monitoring;
};

// What the command line asks for, once QApplication has taken its own
// options from it: a module library to run on and the station log's folder,
// or an exit status once help, the version or a usage error has been
// printed.
std::variant<CommandLine, int> ReadCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << ArgumentText(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(Text(kProgramDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption emulator(Text(kEmulatorOption), Text(kEmulatorOptionHelp));
    const QCommandLineOption moduleLibrary(Text(kModuleLibraryOption),
                                           Text(kModuleLibraryOptionHelp),
                                           Text(kModuleLibraryValueName));
    const QCommandLineOption stationLog(Text(kStationLogOption), Text(kStationLogOptionHelp),
                                        Text(kStationLogValueName));
    parser.addOption(emulator);
    parser.addOption(moduleLibrary);
    const QCommandLineOption monitoring(Text(kestrane::monitoring::kMonitoringOption),
                                        Text(kestrane::monitoring::kMonitoringOptionHelp),
                                        Text(kestrane::monitoring::kMonitoringValueName));
    parser.addOption(stationLog);
    parser.addOption(monitoring);

    const auto usageError = [](const QString& message) {
        std::fprintf(stderr, "kestrane: %s\nTry 'kestrane --help'.\n", message.toLocal8Bit().constData());
        return kUsageStatus;
    };
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Kestrane %s\n", KESTRANE_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    }
    std::optional<std::string> libraryPath;
    if (parser.isSet(moduleLibrary)) libraryPath = ArgumentBytes(parser.value(moduleLibrary));
    auto choice = ChooseModuleLibrary(parser.isSet(emulator), libraryPath);
    if (const auto* message = std::get_if<std::string>(&choice)) return usageError(QString::fromStdString(*message));
    std::optional<std::string> logFolder;
    if (parser.isSet(stationLog)) logFolder = ArgumentBytes(parser.value(stationLog));
    auto folder = ChooseStationLogFolder(logFolder);
    if (const auto* message = std::get_if<std::string>(&folder)) return usageError(QString::fromStdString(*message));
    std::optional<std::filesystem::path> monitoringFile;
    if (parser.isSet(monitoring)) {
        auto file = kestrane::monitoring::ChooseMonitoringFile(ArgumentBytes(parser.value(monitoring)));
        if (const auto* message = std::get_if<std::string>(&file)) return usageError(QString::fromStdString(*message));
        monitoringFile = std::get<std::filesystem::path>(std::move(file));
    }
    return CommandLine{std::get<ModuleLibraryChoice>(std::move(choice)), std::get<std::filesystem::path>(folder),
                       std::move(monitoringFile)};
}

// A problem of the station log: said, and the panel goes on.
void Warn(const std::string& line) {
    std::fprintf(stderr, "kestrane: %s\n", line.c_str());
    std::fflush(stderr);
}

// The module library cannot be bound, or a call of it failed: nothing more
// can be sent, so say what is missing and where it was looked for, then end.
void ReportFailure(const QString& message) {
    std::fprintf(stderr, "kestrane: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox::critical(nullptr, QStringLiteral("Kestrane"), message);
}

}  // namespace
}  // namespace kestrane::app

int main(int argc, char* argv[]) {
    using namespace kestrane::app;
    // Asked before QApplication, which aborts on a display it cannot open.
    // Without one, Qt still takes its options on the offscreen platform, so
    // help, the version and usage errors need no display.
    const std::optional<std::string> noDisplay = UnreachableDisplay(argc, argv);
    std::vector<char*> offscreenArguments;
    int qtArgc = argc;
    char** qtArgv = argv;
    if (noDisplay) {
        // Qt's notes about the stand-in platform would only hide the line
        // that says what is wrong.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        });
        offscreenArguments = OnOffscreenPlatform(argc, argv);
        qtArgc = static_cast<int>(offscreenArguments.size()) - 1;
        qtArgv = offscreenArguments.data();
    }
    QApplication app(qtArgc, qtArgv);
    NameTheApplication();
    auto commandLine = ReadCommandLine(qtArgc, qtArgv);
    if (const int* status = std::get_if<int>(&commandLine)) return *status;
    if (noDisplay) {
        std::fprintf(stderr, "kestrane: %s\n", noDisplay->c_str());
        return kFailureStatus;
    }

    CommandLine chosen = std::get<CommandLine>(std::move(commandLine));
    // Site monitoring publishes what the log makes durable and what the
    // recorder saw; it stops before the log goes.
    kestrane::monitoring::StationMonitoring monitoring(chosen.monitoring, chosen.stationLog, Warn);
    PanelLog log(chosen.stationLog, Warn, [&monitoring](const auto& entry) { monitoring.Written(entry); });
    const auto noting = monitoring.NoteProblemsIn(log.Sink());
    kestrane::station_log::recorder::StationRecorder& recorder = log.Recorder();
    recorder.OnEvent([&monitoring](const auto& told, const std::string& status) { monitoring.Told(told, status); });
    kestrane::usb::binding::Avr309Library module(std::move(chosen.module));
    const auto report = [](const std::string& message) { ReportFailure(QString::fromUtf8(message.c_str())); };
    if (!StartPanel(module, recorder, KESTRANE_VERSION, "Qt " + std::string(qVersion()), report)) {
        return kFailureStatus;
    }
    monitoring.DescribePanel(KESTRANE_VERSION, module.IsEmulator());
    kestrane::panel::Form1 form(module, &recorder);
    QObject::connect(&form, &kestrane::panel::Form1::failed, &app, [&recorder](const QString& message) {
        recorder.ModuleLibraryFailed(message.toStdString());
        ReportFailure(message);
        QCoreApplication::exit(kFailureStatus);
    });
    return RunPanel(form, module, recorder, [&form] {
        form.show();
        return QApplication::exec();
    });
}
