#pragma once

// Drives the emulated module's command-line tool, which lies beside the test
// executable, on the state folder that AVR309_EMULATOR_DIR names.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrane::testing {

// Output of the tool; fails the running test (and returns empty) when the
// tool cannot be run or exits non-zero.
QString RunEmulatorTool(const QStringList& arguments);

// A fresh module: erased EEPROM, empty records, plugged in.
void ResetEmulator();
// Empties the records of calls and serial bytes only.
void ClearEmulatorRecords();
// Serial bytes sent since the last clear, oldest first.
QList<int> SentBytes();
// Entry names of the calls since the last clear, with their arguments, e.g.
// "DoEEPROMRead 0" or "DoRS232Send 171".
QStringList CallLog();

// The channel record, EEPROM addresses 0 and 1.
void StoreChannelRecord(const QByteArray& twoBytes);
QByteArray ChannelRecord();

}  // namespace kestrane::testing
