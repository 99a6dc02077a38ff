#include "app/qt_start.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "app/display_check.h"
#include "app/module_choice.h"
#include "app/qt_remote_desk.h"
#include "app/raising_socket.h"
#include "common/build_identity.h"
#include "panel/form/form_description.h"
#include "os/ending_signals.h"
#include "panel/qt/qt_form1.h"

namespace kestrane::app {
namespace {

constexpr int kKnockWaitMs = 2000;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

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

// A row of the option table as QCommandLineParser takes it; help and the
// version are Qt's own.
void AddOption(QCommandLineParser& parser, const PanelOption& option) {
    if (const auto* request = std::get_if<Request>(&option.sets)) {
        if (*request == Request::kHelp) parser.addHelpOption();
        if (*request == Request::kVersion) parser.addVersionOption();
        return;
    }
    QStringList names;
    for (const std::string_view name : option.names) names << Text(name);
    parser.addOption(QCommandLineOption(names, Text(option.help), Text(option.valueName)));
}

// What the parser found for a row of the table.
void TakeOption(const QCommandLineParser& parser, const PanelOption& option, GivenArguments& given) {
    const QString name = Text(option.names.back());
    if (const auto* flag = std::get_if<bool GivenArguments::*>(&option.sets)) given.*(*flag) = parser.isSet(name);
    if (const auto* value = std::get_if<std::optional<std::string> GivenArguments::*>(&option.sets)) {
        if (parser.isSet(name)) given.*(*value) = ArgumentBytes(parser.value(name));
    }
}

std::string Local8Bit(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Where a panel listens for a second start on its module: the user's
// runtime folder, so only the user's own starts can knock.
// Without one (XDG_RUNTIME_DIR unset), no raising: a stand-in folder would
// be one another user may have made.
std::optional<QString> RaisingServerName(const std::string& lockName) {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return std::nullopt;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           QString::fromStdString(lockName);
}

class QtWindow final : public PanelWindow {
public:
    QtWindow(usb::binding::Avr309Library& module, station_log::recorder::StationRecorder& recorder,
             std::function<void(const std::string& message)> failed)
        : form_(module, &recorder), desk_(QtRemoteDesk::Make(form_, recorder)) {
        form_.setWindowTitle(Text(common::WindowCaption(panel::form::kCaption)));
        QObject::connect(&form_, &panel::Form1::failed, qApp, [failed = std::move(failed)](const QString& message) {
            failed(message.toStdString());
            QCoreApplication::exit(kFailureStatus);
        });
        CloseOnEndingSignals();
    }

    void AnswerRaising(const std::string& lockName) override {
        const std::optional<QString> name = RaisingServerName(lockName);
        if (!name) return;
        raising_ = std::make_unique<RaisingSocket>(name->toStdString());
        if (!raising_->Listening()) return;
        knocks_ = std::make_unique<QSocketNotifier>(raising_->Descriptor(), QSocketNotifier::Read);
        QObject::connect(knocks_.get(), &QSocketNotifier::activated, &form_, [this] {
            if (raising_->TakeKnocks() == 0) return;
            form_.setWindowState(form_.windowState() & ~Qt::WindowMinimized);
            form_.raise();
            form_.activateWindow();
        });
    }

    // The station keeps the desk past the window, until its monitor stops.
    void ServeRemote(PanelStation& station) override {
        ConnectRemoteStops(form_, station);
        station.ServeRemote(desk_);
    }

    void Load() override { form_.Load(); }
    bool HasFailed() const override { return form_.HasFailed(); }
    void ShowModuleLibrary(const std::string& path, bool isEmulator) override {
        form_.ShowModuleLibrary(path, isEmulator);
    }
    int ShowAndRun() override {
        form_.show();
        const int status = QApplication::exec();
        desk_->Close();
        return status;
    }
    ~QtWindow() override { desk_->Close(); }

private:
    // SIGINT, SIGTERM and SIGHUP close the window as its close button does.
    void CloseOnEndingSignals() {
        const int descriptor = os::EndingSignalsDescriptor();
        if (descriptor < 0) return;
        endingSignals_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(endingSignals_.get(), &QSocketNotifier::activated, &form_, [this] {
            os::TakeEndingSignal();
            form_.close();
        });
    }

    panel::Form1 form_;
    std::shared_ptr<QtRemoteDesk> desk_;  // closed before the window goes
    std::unique_ptr<RaisingSocket> raising_;
    std::unique_ptr<QSocketNotifier> knocks_;  // goes before raising_, whose descriptor it watches
    std::unique_ptr<QSocketNotifier> endingSignals_;
};

}  // namespace

QtStart::QtStart(int argc, char* argv[]) : noDisplay_(UnreachableDisplay(argc, argv)), argc_(argc), argv_(argv) {
    if (noDisplay_) {
        // Qt's notes about the stand-in platform would only hide the line
        // that says what is wrong.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        });
        offscreenArguments_ = OnOffscreenPlatform(argc, argv);
        argc_ = static_cast<int>(offscreenArguments_.size()) - 1;
        argv_ = offscreenArguments_.data();
    }
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRANE_VERSION));
}

QtStart::~QtStart() = default;

std::string QtStart::Name() const { return "Qt " + std::string(qVersion()); }

// Once QApplication has taken its own options from the arguments. The
// program's own parser reads them first, so that both windows refuse an
// argument in the same words and take "/?" for help; Qt's gives the help.
ParsedArguments QtStart::ReadArguments(const std::vector<PanelOption>& options) {
    QStringList arguments;
    for (int i = 0; i < argc_; ++i) arguments << ArgumentText(argv_[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(Text(kProgramDescription));
    for (const PanelOption& option : options) AddOption(parser, option);
    const ParsedArguments own =
        ParseArguments(std::vector<std::string>(argv_ + std::min(argc_, 1), argv_ + argc_), options);
    if (std::holds_alternative<UsageError>(own)) return own;
    if (!parser.parse(arguments)) return UsageError{parser.errorText().toStdString()};
    helpText_ = parser.helpText();
    if (std::holds_alternative<Request>(own)) return own;
    if (parser.isSet(QStringLiteral("help"))) return Request::kHelp;
    if (parser.isSet(QStringLiteral("version"))) return Request::kVersion;
    if (!parser.positionalArguments().isEmpty()) {
        const QString stray = parser.positionalArguments().first();
        return UsageError{QStringLiteral("unexpected argument \"%1\"").arg(stray).toStdString()};
    }
    GivenArguments given;
    for (const PanelOption& option : options) TakeOption(parser, option, given);
    return given;
}

void QtStart::ShowHelp(const std::vector<PanelOption>&) { std::fputs(helpText_.toLocal8Bit().constData(), stdout); }

// The program's texts are UTF-8; the streams take the local encoding.
void QtStart::Tell(Stream stream, const std::string& text) {
    std::fputs(Local8Bit(QString::fromStdString(text)).c_str(), stream == Stream::kOutput ? stdout : stderr);
}

void QtStart::WriteError(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void QtStart::ShowErrorBox(const std::string& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Kestrane"), QString::fromUtf8(message.c_str()));
}

void QtStart::RaiseRunningPanel(const std::string& lockName) {
    if (const std::optional<QString> name = RaisingServerName(lockName)) {
        KnockAt(name->toStdString(), std::chrono::milliseconds(kKnockWaitMs));
    }
}

std::unique_ptr<PanelWindow> QtStart::MakeWindow(usb::binding::Avr309Library& module,
                                                 station_log::recorder::StationRecorder& recorder,
                                                 std::function<void(const std::string& message)> failed) {
    return std::make_unique<QtWindow>(module, recorder, std::move(failed));
}

}  // namespace kestrane::app
