// The program: the panel's window on the interface module's host library.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <cstdio>

#include "avr309_library.h"
#include "form1.h"

namespace {

// The module library or one of its entries is missing: nothing more can be
// sent, so say what is missing and where it was looked for, then end.
void ReportFailure(const QString& message) {
    std::fprintf(stderr, "kestrane: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox::critical(nullptr, QStringLiteral("Kestrane"), message);
}

constexpr int kFailureStatus = 1;

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrane"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRANE_VERSION));

    kestrane::Avr309Library module;
    kestrane::Form1 form(module);
    QObject::connect(&form, &kestrane::Form1::failed, &app, [](const QString& message) {
        ReportFailure(message);
        QCoreApplication::exit(kFailureStatus);
    });

    form.Load();
    if (form.HasFailed()) return kFailureStatus;  // reported already; the event loop never ran
    form.SetModuleLibraryPath(QString::fromStdString(module.LoadedPath()));
    form.show();
    return QApplication::exec();
}
