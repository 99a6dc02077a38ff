#include "tests/panel/emulator_tool.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace kestrane::testing {
namespace {

QString ToolPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/avr309-emulator"); }

QStringList Lines(const QString& text) {
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
#else
    return text.split(QLatin1Char('\n'), QString::SkipEmptyParts);
#endif
}

void StoreByte(int address, int value) {
    RunEmulatorTool({QStringLiteral("eeprom"), QString::number(address), QString::number(value)});
}

int StoredByte(int address) {
    return RunEmulatorTool({QStringLiteral("eeprom"), QString::number(address)}).trimmed().toInt();
}

}  // namespace

QString RunEmulatorTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(ToolPath(), arguments);
    const bool finished = tool.waitForFinished();
    const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        QTest::qFail(
            qPrintable(QStringLiteral("avr309-emulator %1 failed: %2")
                           .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAllStandardError()))),
            __FILE__, __LINE__);
        return {};
    }
    return output;
}

void ResetEmulator() { RunEmulatorTool({QStringLiteral("reset")}); }

void ClearEmulatorRecords() { RunEmulatorTool({QStringLiteral("clear")}); }

QList<int> SentBytes() {
    QList<int> bytes;
    for (const QString& line : Lines(RunEmulatorTool({QStringLiteral("sent")}))) bytes << line.trimmed().toInt();
    return bytes;
}

// A log line reads "<ns> <entry> <args> -> <result> [<byte>]".
QStringList CallLog() {
    QStringList calls;
    for (const QString& line : Lines(RunEmulatorTool({QStringLiteral("log")}))) {
        const qsizetype start = line.indexOf(QLatin1Char(' ')) + 1;
        const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
        calls << line.mid(start, arrow - start);
    }
    return calls;
}

void StoreChannelRecord(const QByteArray& twoBytes) {
    StoreByte(0, static_cast<unsigned char>(twoBytes.at(0)));
    StoreByte(1, static_cast<unsigned char>(twoBytes.at(1)));
}

QByteArray ChannelRecord() {
    QByteArray record;
    record.append(static_cast<char>(StoredByte(0)));
    record.append(static_cast<char>(StoredByte(1)));
    return record;
}

}  // namespace kestrane::testing
