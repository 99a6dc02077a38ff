// The outbox's order: what follows the acknowledged entry is read from the
// log, entries told live join in sequence, gaps are read back, repeats
// dropped, and never more than the window is unacknowledged.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/acknowledged_file.h"
#include "monitoring/outbox.h"
#include "tests/support/sample_entries.h"

namespace kestrane::monitoring {
namespace {

using station_log::record::Entry;

Entry Numbered(std::uint64_t sequence) {
    return kestrane::testing::SampleEntry(sequence, "operator note", "entry " + std::to_string(sequence));
}

// A station log as the outbox reads it, and the reads it was asked for.
struct FakeLog {
    std::vector<Entry> entries;
    std::vector<std::uint64_t> readsAfter;
    std::vector<std::size_t> limits;
    void Add(std::uint64_t through) {
        while (entries.size() < through) entries.push_back(Numbered(entries.size() + 1));
    }
    EntryReader Reader() {
        return [this](std::uint64_t after, std::size_t limit) {
            readsAfter.push_back(after);
            limits.push_back(limit);
            std::vector<Entry> later;
            for (const Entry& entry : entries) {
                if (entry.sequence > after && later.size() < limit) later.push_back(entry);
            }
            return later;
        };
    }
};

class OutboxTest : public ::testing::Test {
protected:
    // Hands out everything the window lets through; the sequences and the ids given.
    std::vector<std::uint64_t> HandOut() {
        std::vector<std::uint64_t> sent;
        while (const Entry* entry = outbox_.Next()) {
            sent.push_back(entry->sequence);
            outbox_.Sent(nextId_++);
        }
        return sent;
    }
    using Sequences = std::vector<std::uint64_t>;
    FakeLog log_;
    Outbox outbox_{log_.Reader(), 3};
    int nextId_ = 100;
};

TEST_F(OutboxTest, SendsWhatFollowsTheAcknowledgedEntryWithinTheWindow) {
    log_.Add(5);
    outbox_.Restart(1);
    EXPECT_EQ(log_.readsAfter, Sequences{1});
    EXPECT_EQ(HandOut(), (Sequences{2, 3, 4}));
    EXPECT_EQ(outbox_.InFlight(), 3u);
    EXPECT_FALSE(outbox_.CaughtUp());
    EXPECT_TRUE(outbox_.Acknowledge(100));
    EXPECT_EQ(outbox_.Acknowledged(), 2u);
    EXPECT_EQ(HandOut(), Sequences{5});
    EXPECT_TRUE(outbox_.CaughtUp());
}

TEST_F(OutboxTest, AcknowledgedMovesOnlyOverAnUnbrokenRun) {
    log_.Add(3);
    outbox_.Restart(0);
    HandOut();
    EXPECT_FALSE(outbox_.Acknowledge(101));  // 2 before 1
    EXPECT_EQ(outbox_.Acknowledged(), 0u);
    EXPECT_FALSE(outbox_.Acknowledge(999));  // not ours: the state, "online"
    EXPECT_TRUE(outbox_.Acknowledge(100));
    EXPECT_EQ(outbox_.Acknowledged(), 2u);
    EXPECT_TRUE(outbox_.Acknowledge(102));
    EXPECT_EQ(outbox_.Acknowledged(), 3u);
}

TEST_F(OutboxTest, LiveEntriesJoinInSequenceAndRepeatsAreDropped) {
    log_.Add(2);
    outbox_.Restart(0);
    log_.Add(4);
    outbox_.Offer(log_.entries[1]);  // 2: already read
    outbox_.Offer(log_.entries[2]);  // 3
    outbox_.Offer(log_.entries[3]);  // 4
    outbox_.Offer(log_.entries[2]);  // 3 again
    EXPECT_EQ(log_.readsAfter, Sequences{0});
    EXPECT_EQ(HandOut(), (Sequences{1, 2, 3}));
    outbox_.Acknowledge(100);
    EXPECT_EQ(HandOut(), Sequences{4});
}

TEST_F(OutboxTest, GapIsReadFromTheLog) {
    log_.Add(1);
    outbox_.Restart(0);
    log_.Add(4);                     // 2 and 3 by another writer of the folder
    outbox_.Offer(log_.entries[3]);  // 4
    EXPECT_EQ(log_.readsAfter, (Sequences{0, 1}));
    EXPECT_EQ(HandOut(), (Sequences{1, 2, 3}));
    for (int id = 100; id < 103; ++id) outbox_.Acknowledge(id);
    EXPECT_EQ(HandOut(), Sequences{4});
}

TEST_F(OutboxTest, RestartSendsTheUnacknowledgedAgainInOrder) {
    log_.Add(4);
    outbox_.Restart(0);
    HandOut();                 // 1 2 3
    outbox_.Acknowledge(100);  // 1
    outbox_.Restart(0);        // the file said 0: the outbox keeps what it knows
    EXPECT_EQ(log_.readsAfter, (Sequences{0, 1}));
    EXPECT_EQ(outbox_.InFlight(), 0u);
    EXPECT_EQ(HandOut(), (Sequences{2, 3, 4}));
}

TEST_F(OutboxTest, ReadNewTakesWhatTheLogHoldsBeyondWhatIsKnown) {
    log_.Add(2);
    outbox_.Restart(0);
    HandOut();
    log_.Add(3);  // durable, its telling not come yet
    outbox_.ReadNew();
    outbox_.Offer(log_.entries[2]);  // and then it comes
    outbox_.Acknowledge(100);
    EXPECT_EQ(HandOut(), Sequences{3});
    EXPECT_TRUE(outbox_.CaughtUp());
}

// A backlog longer than a batch is read a batch at a time as the broker
// takes it: never more asked than the batch, the next batch only once the
// last is handed out, and every entry once, in order.
struct BacklogCase {
    const char* name;
    std::uint64_t logHolds;
    std::size_t batch;
    std::size_t window;
};

class OutboxBacklog : public ::testing::TestWithParam<BacklogCase> {};

TEST_P(OutboxBacklog, IsReadInBatchesAndSentWhole) {
    const BacklogCase& c = GetParam();
    FakeLog log;
    log.Add(c.logHolds);
    Outbox outbox(log.Reader(), c.window, c.batch);
    outbox.Restart(0);
    std::vector<std::uint64_t> sent;
    std::size_t read = 0;  // entries the log gave
    int id = 0;
    for (int rounds = 0; rounds < 10000 && !(outbox.CaughtUp() && outbox.InFlight() == 0); ++rounds) {
        while (const Entry* entry = outbox.Next()) {
            sent.push_back(entry->sequence);
            outbox.Sent(++id);
        }
        read = 0;
        for (const std::uint64_t after : log.readsAfter) read += std::min<std::size_t>(c.batch, c.logHolds - after);
        ASSERT_LE(read - sent.size(), c.batch) << "held beyond a batch after " << sent.size() << " sent";
        for (int acked = id - static_cast<int>(outbox.InFlight()) + 1; acked <= id; ++acked) outbox.Acknowledge(acked);
    }
    std::vector<std::uint64_t> all(c.logHolds);
    for (std::uint64_t i = 0; i < c.logHolds; ++i) all[i] = i + 1;
    EXPECT_EQ(sent, all);
    EXPECT_EQ(outbox.Acknowledged(), c.logHolds);
    for (const std::size_t limit : log.limits) EXPECT_EQ(limit, c.batch);
    // One ask per batch, each after the last entry of the one before, and
    // one more that finds the log ends when the last batch was full.
    std::vector<std::uint64_t> asks;
    for (std::uint64_t after = 0; after <= c.logHolds; after += c.batch) asks.push_back(after);
    EXPECT_EQ(log.readsAfter, asks);
}

INSTANTIATE_TEST_SUITE_P(Backlogs, OutboxBacklog,
                         ::testing::Values(BacklogCase{"ShorterThanABatch", 5, 8, 3},
                                           BacklogCase{"ExactlyABatch", 8, 8, 3},
                                           BacklogCase{"SeveralBatches", 50, 8, 3},
                                           BacklogCase{"WindowWiderThanABatch", 50, 4, 10},
                                           BacklogCase{"BatchOfOne", 7, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Live entries told while the backlog is still being read are not handed
// out of order, nor read ahead for: the log has them, and they come in turn.
TEST(OutboxBacklogLive, AnEntryToldDuringTheBacklogComesInItsPlace) {
    FakeLog log;
    log.Add(20);
    Outbox outbox(log.Reader(), 100, 4);
    outbox.Restart(0);
    log.Add(23);
    for (std::size_t i = 20; i < 23; ++i) outbox.Offer(log.entries[i]);  // 21 to 23, told while 5 to 20 wait
    EXPECT_EQ(log.readsAfter, std::vector<std::uint64_t>{0}) << "nothing read ahead for them";
    std::vector<std::uint64_t> sent;
    int id = 0;
    while (const Entry* entry = outbox.Next()) {
        sent.push_back(entry->sequence);
        outbox.Sent(++id);
    }
    std::vector<std::uint64_t> all(23);
    for (std::uint64_t i = 0; i < 23; ++i) all[i] = i + 1;
    EXPECT_EQ(sent, all);
    EXPECT_TRUE(outbox.CaughtUp());
}

// The log's end is found a batch at a time, never with one ask for all of it.
TEST(OutboxLogEnd, IsReadThroughInBatches) {
    FakeLog log;
    log.Add(10);
    Outbox outbox(log.Reader(), 3, 4);
    EXPECT_EQ(outbox.LogEnd(), 10u);
    EXPECT_EQ(log.readsAfter, (std::vector<std::uint64_t>{0, 4, 8}));
    for (const std::size_t limit : log.limits) EXPECT_EQ(limit, 4u);
    FakeLog empty;
    EXPECT_EQ(Outbox(empty.Reader(), 3, 4).LogEnd(), 0u);
}

// A log that ends before what the broker acknowledged is told once, and
// the outbox goes on from the log's end; a log that holds the acknowledged
// entry (or only later ones, past a torn record) is no cut.
struct CutCase {
    const char* name;
    std::vector<std::uint64_t> logHolds;
    std::uint64_t fileSays;
    std::optional<LogCut> cut;
    std::vector<std::uint64_t> handedOut;  // once the log gets its next entry
};

class LogCutTest : public OutboxTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LogCutTest, IsToldOnceAndWhatFollowsIsHandedOut) {
    const CutCase& c = GetParam();
    for (const std::uint64_t sequence : c.logHolds) log_.entries.push_back(Numbered(sequence));
    const std::optional<LogCut> cut = outbox_.Restart(c.fileSays);
    ASSERT_EQ(cut.has_value(), c.cut.has_value());
    if (cut) {
        EXPECT_EQ(cut->acknowledged, c.cut->acknowledged);
        EXPECT_EQ(cut->logEnds, c.cut->logEnds);
    }
    const std::uint64_t next = c.logHolds.empty() ? 1 : c.logHolds.back() + 1;
    log_.entries.push_back(Numbered(next));
    outbox_.Offer(log_.entries.back());
    EXPECT_EQ(HandOut(), c.handedOut);
    EXPECT_FALSE(outbox_.Restart(c.fileSays).has_value()) << "the file still says the same: told once";
}

INSTANTIATE_TEST_SUITE_P(
    Logs, LogCutTest,
    ::testing::Values(CutCase{"HoldsTheAcknowledgedEntry", {1, 2, 3, 4, 5}, 5, std::nullopt, {6}},
                      CutCase{"NothingAcknowledgedYet", {}, 0, std::nullopt, {1}},
                      CutCase{"TornAcknowledgedEntryThenLaterOnes", {1, 2, 3, 4, 6}, 5, std::nullopt, {6, 7}},
                      CutCase{"CutBelowTheAcknowledged", {1, 2, 3}, 7, LogCut{7, 3}, {4}},
                      CutCase{"EmptiedAfterAcknowledgements", {}, 4, LogCut{4, 0}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

class AcknowledgedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kestrane-acknowledged-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(AcknowledgedFileTest, AbsentThenWrittenThenReplaced) {
    EXPECT_FALSE(ReadAcknowledged(folder_).sequence.has_value());
    EXPECT_EQ(ReadAcknowledged(folder_).problem, "");
    EXPECT_EQ(WriteAcknowledged(folder_, 41), "");
    EXPECT_EQ(ReadAcknowledged(folder_).sequence, 41u);
    EXPECT_EQ(WriteAcknowledged(folder_, 18446744073709551615u), "");
    EXPECT_EQ(ReadAcknowledged(folder_).sequence, 18446744073709551615u);
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder_)) names.push_back(file.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"monitoring-acknowledged"});  // no temporary left
    EXPECT_EQ(std::filesystem::status(AcknowledgedFile(folder_)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AcknowledgedFileTest, DamagedFileIsAProblemNotASequence) {
    for (const char* text : {"", "12", "12\n\n", "x\n", "-1\n", "99999999999999999999\n"}) {
        std::ofstream(AcknowledgedFile(folder_), std::ios::binary | std::ios::trunc) << text;
        const ReadSequence read = ReadAcknowledged(folder_);
        EXPECT_FALSE(read.sequence.has_value()) << text;
        EXPECT_NE(read.problem.find("does not hold a sequence"), std::string::npos) << read.problem;
    }
}

// The temporary is made exclusively, never opened over what stands there: a
// second name of a file elsewhere would be cut and rewritten through it.
TEST_F(AcknowledgedFileTest, TemporaryIsMadeAnewNeverWrittenThroughWhatStandsThere) {
    auto temporary = AcknowledgedFile(folder_);
    temporary += ".new";
    std::ofstream(temporary, std::ios::binary) << "left by an interrupted run, longer than a sequence\n";
    EXPECT_EQ(WriteAcknowledged(folder_, 7), "");
    EXPECT_EQ(ReadAcknowledged(folder_).sequence, 7u);
    EXPECT_FALSE(std::filesystem::exists(temporary));

    const auto elsewhere = folder_ / "elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << "another file's content\n";
    std::filesystem::create_hard_link(elsewhere, temporary);
    const std::string problem = WriteAcknowledged(folder_, 8);
    EXPECT_NE(problem.find(temporary.string() + ": cannot be created: it is not a regular file (a hard link)"),
              std::string::npos)
        << problem;
    std::ifstream kept(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another file's content\n");
    EXPECT_EQ(ReadAcknowledged(folder_).sequence, 7u);
}

// A FIFO in the file's place (read) or the temporary's (written) is
// refused, never waited on, and left as it was.
struct FifoCase {
    const char* name;
    const char* suffix;  // after the file's name
    std::string (*problemOf)(const std::filesystem::path& folder);
};

class AcknowledgedFifoTest : public AcknowledgedFileTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(AcknowledgedFifoTest, IsRefusedAsNotARegularFile) {
    auto fifo = AcknowledgedFile(folder_);
    fifo += GetParam().suffix;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string problem = GetParam().problemOf(folder_);
    EXPECT_NE(problem.find(fifo.string() + ": cannot be "), std::string::npos) << problem;
    EXPECT_NE(problem.find("is not a regular file (a FIFO)"), std::string::npos) << problem;
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Places, AcknowledgedFifoTest,
                         ::testing::Values(FifoCase{"File", "",
                                                    [](const std::filesystem::path& folder) {
                                                        const ReadSequence read = ReadAcknowledged(folder);
                                                        return read.sequence ? std::string("read a sequence")
                                                                             : read.problem;
                                                    }},
                                           FifoCase{"Temporary", ".new",
                                                    [](const std::filesystem::path& folder) {
                                                        return WriteAcknowledged(folder, 9);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AcknowledgedFileTest, UnwritableFolderIsSaid) {
    EXPECT_NE(WriteAcknowledged(folder_ / "absent", 3).find("cannot be created"), std::string::npos);
}

}  // namespace
}  // namespace kestrane::monitoring
