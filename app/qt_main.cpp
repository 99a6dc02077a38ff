// The program on Qt: reads the command line, binds the module library it
// names and runs the panel's window until it closes.

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "app/module_choice.h"
#include "app/panel_run.h"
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

// What the command line asks for: a module library to run on, or an exit
// status once help, the version or a usage error has been printed.
std::variant<ModuleLibraryChoice, int> ReadCommandLine(int argc, char* argv[]) {
    // A core application only, so --help and --version work with no display.
    QCoreApplication parsing(argc, argv);
    NameTheApplication();
    QCommandLineParser parser;
    parser.setApplicationDescription(Text(kProgramDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption emulator(Text(kEmulatorOption), Text(kEmulatorOptionHelp));
    const QCommandLineOption moduleLibrary(Text(kModuleLibraryOption),
                                           Text(kModuleLibraryOptionHelp),
                                           Text(kModuleLibraryValueName));
    parser.addOption(emulator);
    parser.addOption(moduleLibrary);

    const auto usageError = [](const QString& message) {
        std::fprintf(stderr, "kestrane: %s\nTry 'kestrane --help'.\n", message.toLocal8Bit().constData());
        return kUsageStatus;
    };
    if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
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
    if (parser.isSet(moduleLibrary)) libraryPath = parser.value(moduleLibrary).toStdString();
    auto choice = ChooseModuleLibrary(parser.isSet(emulator), libraryPath);
    if (const auto* message = std::get_if<std::string>(&choice)) return usageError(QString::fromStdString(*message));
    return std::get<ModuleLibraryChoice>(std::move(choice));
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
    auto commandLine = ReadCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&commandLine)) return *status;

    QApplication app(argc, argv);
    NameTheApplication();

    kestrane::usb::binding::Avr309Library module(
        std::get<kestrane::usb::binding::ModuleLibraryChoice>(std::move(commandLine)));
    const auto report = [](const std::string& message) { ReportFailure(QString::fromUtf8(message.c_str())); };
    if (!BindModule(module, report)) return kFailureStatus;
    kestrane::panel::Form1 form(module);
    QObject::connect(&form, &kestrane::panel::Form1::failed, &app, [](const QString& message) {
        ReportFailure(message);
        QCoreApplication::exit(kFailureStatus);
    });
    return RunPanel(form, module, [&form] {
        form.show();
        return QApplication::exec();
    });
}
