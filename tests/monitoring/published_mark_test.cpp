// What monitoring hands the broker is covered by the station log's published
// mark first, and a log that went on after the mark (a "log cut back" entry
// past a cut) is handed out from the log as it stands, not waited on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/outbox.h"
#include "monitoring/station_monitoring.h"
#include "station_log/record/published_mark.h"
#include "station_log/writer/station_log.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::monitoring {
namespace {

namespace fs = std::filesystem;
using station_log::record::Entry;
using Sequences = std::vector<std::uint64_t>;

class PublishedMarkTest : public ::testing::Test {
protected:
    void Append(int count) {
        station_log::writer::StationLogOptions options;
        options.folder = folder_.path();
        options.who = {"mast-hut", "operator one"};
        options.warn = [](const std::string& line) { ADD_FAILURE() << line; };
        options.durableWait = std::chrono::seconds(60);
        station_log::writer::StationLog log(std::move(options));
        for (int i = 0; i < count; ++i) log.Append("channel changed", "channel " + std::to_string(40 + i), {});
    }
    fs::path MonthFile() const {
        for (const auto& item : fs::directory_iterator(folder_.path())) {
            if (item.path().extension() == ".csv") return item.path();
        }
        return {};
    }
    std::string Bytes() const {
        std::ifstream in(MonthFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The month file replaced by a copy holding `bytes`.
    void PutBack(const std::string& bytes) const {
        const fs::path file = MonthFile();
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::optional<std::uint64_t> Mark() const {
        return station_log::record::ReadPublishedMark(folder_.path()).sequence;
    }
    // Hands out all it has, as the broker session does; at each entry the
    // mark is read, as the broker would be given the entry at that moment.
    Sequences HandOut(Outbox& outbox, Sequences* marks = nullptr) {
        Sequences sent;
        int id = 1;
        while (const Entry* entry = outbox.Next()) {
            sent.push_back(entry->sequence);
            if (marks) marks->push_back(Mark().value_or(0));
            outbox.Sent(id);
            outbox.Acknowledge(id++);
        }
        return sent;
    }

    kestrane::testing::ScratchFolder folder_;
    std::vector<std::string> problems_;
};

TEST_F(PublishedMarkTest, EachEntryIsUnderTheMarkWhenItIsHandedOutAndTheMarkNeverPassesTheLog) {
    Append(5);
    Outbox outbox(StationLogEntries(folder_.path(), [this](const std::string& line) { problems_.push_back(line); }),
                  20);
    ASSERT_EQ(outbox.Restart(0), std::nullopt);
    Sequences marks;
    EXPECT_EQ(HandOut(outbox, &marks), (Sequences{1, 2, 3, 4, 5}));
    EXPECT_EQ(marks, (Sequences{5, 5, 5, 5, 5}));  // the batch, marked once before the first went
    Append(2);
    outbox.ReadNew();
    marks.clear();
    EXPECT_EQ(HandOut(outbox, &marks), (Sequences{6, 7}));
    EXPECT_EQ(marks, (Sequences{7, 7}));
    EXPECT_EQ(problems_, std::vector<std::string>{});
}

TEST_F(PublishedMarkTest, WhenTheMarkCannotBeRaisedOnlyWhatItCoversIsHandedOut) {
    Append(5);
    ASSERT_EQ(station_log::record::RaisePublishedMark(folder_.path(), 2), "");
    // Where the mark's replacement is written, a folder: the mark cannot be replaced.
    fs::create_directory(folder_.path() / (std::string(station_log::record::kPublishedMarkName) + ".new"));
    Outbox outbox(StationLogEntries(folder_.path(), [this](const std::string& line) { problems_.push_back(line); }),
                  20);
    outbox.Restart(0);
    EXPECT_EQ(HandOut(outbox), (Sequences{1, 2}));
    EXPECT_EQ(Mark(), 2u);
    outbox.ReadNew();  // still past the mark: said once
    EXPECT_EQ(outbox.Next(), nullptr);
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_TRUE(problems_[0].starts_with("monitoring: ")) << problems_[0];
    EXPECT_NE(problems_[0].find("entries past the published mark wait"), std::string::npos) << problems_[0];
}

struct CutCase {
    const char* name;
    std::uint64_t acknowledged;  // by the broker before the panel starts again
    Sequences handedOut;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class AfterACutTest : public PublishedMarkTest, public ::testing::WithParamInterface<CutCase> {};

// Five entries published, the log put back from a copy of three, and a writer
// started again: its entries are 6 ("log cut back", past 4 and 5) and 7.
TEST_P(AfterACutTest, TheEntriesPastTheMarkAreHandedOutFromTheLog) {
    Append(3);
    const std::string three = Bytes();
    Append(2);
    {
        Outbox published(StationLogEntries(folder_.path()), 20);
        published.Restart(0);
        ASSERT_EQ(HandOut(published), (Sequences{1, 2, 3, 4, 5}));
    }
    PutBack(three);

    Outbox outbox(StationLogEntries(folder_.path()), 20);
    outbox.Restart(GetParam().acknowledged);
    HandOut(outbox);  // what the copy holds past the acknowledged entry
    Append(1);
    Entry told;
    told.sequence = 7;  // as the writer tells it: past what the outbox has seen
    outbox.Offer(told);
    Sequences sent = HandOut(outbox);
    EXPECT_EQ(sent, GetParam().handedOut);
    EXPECT_EQ(Mark(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Acknowledged, AfterACutTest,
                         ::testing::Values(CutCase{"WithinTheCopy", 3, {6, 7}}, CutCase{"PastTheCopy", 5, {6, 7}},
                                           CutCase{"Nothing", 0, {6, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::monitoring
