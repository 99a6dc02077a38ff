/*
 * Builds a small, correctly chained station log in memory and writes it out as month files.
 * ThreeMonths makes the entries and has Chain number and link them; WriteLog then renders each
 * month through TextOf just as the entries stand, without chaining again. A test can therefore
 * edit entries between the two steps and have the outdated chain values reach the disk, or call
 * Chain once more to get a valid log. ReadText and WriteText pass bytes through unchanged, for
 * edits to finished files.
 */
#include "tests/station_log/record/record_test_log.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record::testing {
namespace fs = std::filesystem;

std::string MonthFile::name() const { return MonthFileName(year, month); }

std::vector<MonthFile> ThreeMonths() {
    std::vector<MonthFile> files{{2026, 10, {}}, {2026, 11, {}}, {2026, 12, {}}};
    files[0].entries = {SampleEntryOn(2026, 10, 1, 0, std::string(kEventPanelStarted), "module library libAVR309.so"),
                        SampleEntryOn(2026, 10, 1, 5, std::string(kEventOnAir), "channel 45", "147 131 82"),
                        SampleEntryOn(2026, 10, 2, 1, std::string(kEventChannelChanged), "channel 46, was 45", "83"),
                        SampleEntryOn(2026, 10, 31, 59, std::string(kEventOffAir), "", "146")};
    files[1].entries = {
        SampleEntryOn(2026, 11, 3, 0, std::string(kEventLinkLost), "no answer for 127 ms"),
        SampleEntryOn(2026, 11, 3, 9, std::string(kEventOperatorNote), "first line\r\nsecond line"),
        SampleEntryOn(2026, 11, 4, 2, std::string(kEventFineTuningSet), "fine tuning 3, \"was\" 2", "163"),
        SampleEntryOn(2026, 11, 30, 30, std::string(kEventLinkBack), "module answers again", "146")};
    files[2].entries = {
        SampleEntryOn(2026, 12, 1, 0, std::string(kEventTestBarOn), "Prüfbild, ☂", "177"),
        SampleEntryOn(2026, 12, 1, 7, std::string(kEventTestBarOff), "", "176"),
        SampleEntryOn(2026, 12, 18, 19, std::string(kEventOperatorNote), "handed over to the night shift"),
        SampleEntryOn(2026, 12, 18, 28, std::string(kEventPanelClosed), "")};
    Chain(files);
    return files;
}

// The previous chain is carried from one file into the next, so the first entry of a month depends
// on the last of the month before. The links start from kFirstChain whatever number `first` gives.
void Chain(std::vector<MonthFile>& files, std::uint64_t first) {
    std::string previous(kFirstChain);
    std::uint64_t sequence = first;
    for (MonthFile& file : files) {
        for (Entry& entry : file.entries) {
            // Must come before ChainValue, which covers the sequence.
            entry.sequence = sequence++;
            entry.chain = ChainValue(previous, entry);
            previous = entry.chain;
        }
    }
}

std::string TextOf(const MonthFile& file) {
    std::string text = HeaderRecord();
    for (const Entry& entry : file.entries) text += EntryRecord(entry);
    return text;
}

void WriteLog(const fs::path& folder, const std::vector<MonthFile>& files) {
    for (const MonthFile& file : files) WriteText(folder / file.name(), TextOf(file));
}

std::string ReadText(const fs::path& file) {
    // Binary here and in WriteText: a text stream may translate line ends on some platforms, and
    // then CRLFs and byte offsets would no longer be those of the file. A file that cannot be
    // opened reads as empty text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings out write errors still held back by the buffer. A failed open ends up
    // here as well, so a test does not go on with a file that was never written.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace kestrane::station_log::record::testing
