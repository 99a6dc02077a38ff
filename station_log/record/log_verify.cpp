// VerifyLog: the whole folder's records in order, checked against the chain;
// the first that does not follow is named with what most likely happened.

#include <algorithm>
#include <limits>
#include <utility>
#include <system_error>

#include "common/escaped_text.h"
#include "common/path_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"
#include "station_log/record/time_scan.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

// Checks month files as one continuous log and returns either a summary of the intact chain or the
// place and likely cause of a break. Walk is both driver and visitor: Run passes itself to
// ReadMonthFile, whose callbacks become Items for Process, which moves ChainState on through
// Accept or ends the check in Fault. An entry that does not follow is held for one more item,
// because its neighbour can tell an insertion from a change. The functions at the end choose the
// files and decide whether the first entry must follow the start of the log.
enum class Kind { kEntry, kBad, kTorn, kUnreadable, kHeader };

struct Item {
    Kind kind = Kind::kEntry;
    std::size_t file = 0;
    int line = 0;
    const Entry* entry = nullptr;  // kEntry: valid while the item is looked at
    std::string what;
    std::optional<std::uint64_t> sequence;  // kBad, kTorn: the record's own, when readable
    bool firstOfFile = false;
};

// The last entry accepted, kept as it was read, and the chain it ends.
struct ChainState {
    // Stays 0 until an entry is accepted, so the first sequence expected is 1.
    std::uint64_t sequence = 0;
    std::string value{kFirstChain};
    std::string before{kFirstChain};  // the chain the last accepted entry follows
    bool hasLast = false;
    Entry last;  // taken from the reader once accepted
    std::size_t lastFile = 0;
    int lastLine = 0;
};

// The next sequence; or, for an entry that says it passes over sequences (a
// record cut off before it, sequences site monitoring published), the one
// after them, when they begin at the next.
bool Follows(const ChainState& chain, const Entry& entry) {
    // With the chain at 7, an entry that passes over 8 to 10 must itself be 11. One that passes
    // over 9 to 10 fails, since 8 is left unexplained.
    const std::optional<SkippedSequences> skipped = SkippedBy(entry);
    const bool next = skipped ? skipped->first == chain.sequence + 1 &&
                                    skipped->last < std::numeric_limits<std::uint64_t>::max() &&
                                    entry.sequence == skipped->last + 1
                              : entry.sequence == chain.sequence + 1;
    // The chain value is computed only when the sequence fits, and from the value of the last
    // accepted entry.
    return next && entry.chain == ChainValue(chain.value, entry);
}

// The files' records in order, each looked at as it is read: accepted
// while it follows the chain; at the first that does not, the walk stops
// (an entry waits for the item after it, which may explain it), or, when
// another visitor sees each record too, it reads on for that one alone.
class Walk : public MonthVisitor {
public:
    // anchored: the first entry is taken as it stands, its chain not checked,
    // as it is when `pass` passed over records before it.
    Walk(std::vector<fs::path> files, bool anchored, MonthVisitor* each, TimePass* pass)
        : files_(std::move(files)), anchored_(anchored), each_(each), pass_(pass) {}

    // Entries and bad records reach Process during ReadMonthFile; an unreadable file or a torn end
    // is known only from what it returns. After a fault the loop goes on only for each_.
    Verification Run() {
        for (std::size_t k = 0; k < files_.size() && (!done_ || each_); ++k) {
            file_ = k;
            entriesOfFile_ = 0;
            if (each_) each_->OnFile(files_[k]);
            const MonthFileText text = ReadMonthFile(files_[k], *this, {}, pass_);
            if (done_) continue;
            if (!text.readable) {
                Process({Kind::kUnreadable, k, 0, nullptr, *text.problem, {}, false});
                continue;
            }
            if (!text.headerFound) Process({Kind::kHeader, k, 1, nullptr, *text.problem, {}, false});
            if (text.tornLine) Process({Kind::kTorn, k, *text.tornLine, nullptr, {}, text.tornSequence, false});
            // Reached for every file while no fault is found, so differences_ has one element per
            // file by the time Intact indexes it.
            differences_.push_back(FormDifference(text));
        }
        // The log ended with an entry still held, so it is judged without a neighbour.
        if (!done_ && waiting_) Conclude(nullptr);
        return done_ ? result_ : Intact();
    }

    bool OnEntry(Entry& entry, const RecordPlace& place) override {
        // The other visitor must look first: once the entry is accepted, the swap below leaves the
        // previous entry in its place.
        if (each_) each_->OnEntry(entry, place);
        if (done_) return true;  // read on for each_
        // Process does not say whether it accepted the entry, so the count is compared before and
        // after. The swap has to wait until then, because Process still compares against the old
        // chain_.last.
        const std::uint64_t acceptedBefore = accepted_;
        Process({Kind::kEntry, file_, place.line, &entry, {}, {}, entriesOfFile_++ == 0});
        if (accepted_ > acceptedBefore) std::swap(chain_.last, entry);  // kept without a copy
        return ReadOn();
    }
    bool OnBad(const BadRecord& record) override {
        if (each_) each_->OnBad(record);
        if (!done_) {
            Process({Kind::kBad, file_, record.line, nullptr, "not a well-formed entry: " + record.what,
                     record.sequence, false});
        }
        return ReadOn();
    }
    bool OnHeaderRefused(const std::string& problem) override {
        if (each_) each_->OnHeaderRefused(problem);
        if (!done_) Process({Kind::kHeader, file_, 1, nullptr, problem, {}, false});
        return ReadOn();
    }

private:
    // The answer given to the reader: false makes it stop in the middle of the file.
    bool ReadOn() const { return !done_ || each_; }
    // Asked afresh each time, because the pass does its work inside ReadMonthFile, after this
    // object was built.
    bool Anchored() const { return anchored_ || (pass_ && pass_->Passed() > 0); }

    void Process(const Item& item) {
        // Whatever comes after a held entry settles that entry's fault; the new item is not judged
        // itself.
        if (waiting_) return Conclude(&item);
        if (item.kind == Kind::kUnreadable || item.kind == Kind::kHeader) return Fault(item, item.what);
        // The kind is tested first because entry is null for the other kinds. An anchored walk
        // takes its first entry without calling it a fault, and the chain is checked from there
        // on.
        if (item.kind == Kind::kEntry && (Follows(chain_, *item.entry) || (Anchored() && accepted_ == 0))) {
            return Accept(item);
        }
        if (item.kind == Kind::kTorn) return Fault(item, DescribeTorn(item));
        if (item.kind == Kind::kBad) return Fault(item, item.what);
        waiting_ = item;
        // The reader reuses its entry for the next record, so the held one is copied and the item
        // pointed at the copy.
        waitingEntry_ = *item.entry;
        waiting_->entry = &waitingEntry_;
    }

    // The entry waiting, now that the item after it (none: the log ends) is known.
    void Conclude(const Item* next) {
        const Item item = *std::move(waiting_);
        waiting_.reset();
        // Only a well-formed entry can explain the one held; a bad or torn item counts as no
        // neighbour.
        Fault(item, DescribeEntry(item, next && next->kind == Kind::kEntry ? next->entry : nullptr));
    }

    void Accept(const Item& item) {
        const Entry& entry = *item.entry;
        // Must come before value is overwritten: DescribeEntry needs the older value to test a
        // second entry with the same sequence.
        chain_.before = chain_.value;
        chain_.value = entry.chain;
        chain_.sequence = entry.sequence;
        chain_.hasLast = true;
        chain_.lastFile = item.file;
        chain_.lastLine = item.line;
        if (accepted_ == 0) {
            firstUtc_ = entry.utcTime;
            firstSequence_ = entry.sequence;
        }
        lastUtc_ = entry.utcTime;
        ++accepted_;
    }

    std::string FileName(std::size_t k) const { return common::PathText(files_[k].filename()); }

    std::string After() const {
        return chain_.sequence == 0 ? "the start of the log" : "sequence " + std::to_string(chain_.sequence);
    }

    static std::string Missing(std::uint64_t from, std::uint64_t to) {
        if (from == to) return "entry " + std::to_string(from) + " missing before it";
        return "entries " + std::to_string(from) + " to " + std::to_string(to) + " missing before it";
    }

    std::string DescribeTorn(const Item& item) const {
        std::string what = "the file ends inside this record (a torn line)";
        // Only in the last file can a torn end come from a panel that stopped while writing.
        if (item.file + 1 == files_.size()) {
            return what +
                   ": the log was cut off here, or the panel stopped while writing it; "
                   "its next start cuts it off and records a \"torn line found\" entry";
        }
        return what + " and a newer month file follows: the file was cut off";
    }

    // Why the entry does not follow the last one accepted; may name the entry
    // before it instead, when that is the one that was put in.
    std::string DescribeEntry(const Item& item, const Entry* next) {
        const Entry& entry = *item.entry;
        const std::uint64_t expected = chain_.sequence + 1;
        // Asks whether the log would go on correctly if this entry were left out.
        const bool nextFollows = next && Follows(chain_, *next);
        // With 7 accepted and this entry numbered 8, a next entry that is also 8 and fits the
        // chain shows this one was put in. Otherwise its own contents do not match its chain
        // value.
        if (entry.sequence == expected) {
            if (nextFollows) {
                return "inserted: the entry after it has the same sequence and follows " + After() +
                       ", this one does not";
            }
            return "changed: its chain value does not follow from its fields and " + After();
        }
        if (entry.sequence < expected) {
            // Tested before the next case, because an exact copy has the same sequence and can fit
            // the older chain value too, which would put the blame on the accepted entry.
            if (chain_.hasLast && EntryRecord(entry) == EntryRecord(chain_.last)) {
                return "inserted: a second copy of the entry before it";
            }
            // Both entries carry the same sequence and this one also fits the chain as it stood
            // before the last was accepted, so the accepted one is named. blamed_ tells Fault to
            // report chain_.last.
            if (entry.sequence == chain_.sequence && chain_.hasLast &&
                entry.chain == ChainValue(chain_.before, entry)) {
                blamed_ = true;
                return "inserted: the entry after it (line " + std::to_string(item.line) +
                       ") has the same sequence and follows the entry before this one";
            }
            // For example 3 after 7, followed by an 8 that fits: only the 3 is out of place.
            if (nextFollows) {
                return "inserted: sequence " + std::to_string(entry.sequence) + " after " +
                       std::to_string(chain_.sequence) + ", and the entry after it follows " + After();
            }
            if (entry.sequence == chain_.sequence) return "sequence repeated: " + After() + " stands before it";
            return "reordered: sequence " + std::to_string(entry.sequence) + " after " +
                   std::to_string(chain_.sequence);
        }
        // From here the sequence is too high. The chain value is computed again with the expected
        // number: if an entry reads 12 but its value fits 8, only the number was altered.
        Entry asWritten = entry;
        asWritten.sequence = expected;
        if (ChainValue(chain_.value, asWritten) == entry.chain) {
            return "changed: its sequence was " + std::to_string(expected) + " when it was written";
        }
        // For example 7, 9, 8: the missing number stands right after this entry.
        if (next && next->sequence == expected) {
            return "reordered: sequence " + std::to_string(entry.sequence) + " stands before " +
                   std::to_string(expected);
        }
        if (chain_.sequence == 0) {
            return "the log begins at sequence " + std::to_string(entry.sequence) +
                   ", not 1: entries or month files missing before it";
        }
        // A gap between two files may be a whole month file, so the wording names the earlier file
        // instead of listing entries.
        if (item.firstOfFile && chain_.hasLast && chain_.lastFile != item.file) {
            return "sequence " + std::to_string(entry.sequence) + " follows " + std::to_string(chain_.sequence) +
                   " of " + FileName(chain_.lastFile) + ": entries or a month file missing";
        }
        // With 8 expected and 11 found, this reads "entries 8 to 10 missing before it".
        return "removed: " + Missing(expected, entry.sequence - 1);
    }

    void Fault(const Item& faulty, const std::string& what) {
        done_ = true;
        // Built from the last accepted entry and its own file and line, which may lie in an
        // earlier file than the item that revealed the fault.
        const Item blamed{Kind::kEntry, chain_.lastFile, chain_.lastLine, &chain_.last, {}, {}, false};
        const Item& item = blamed_ ? blamed : faulty;
        Verification& verification = result_;
        verification.entries = accepted_;
        verification.endsInsideRecord = item.kind == Kind::kTorn && item.file + 1 == files_.size();
        std::string place = FileName(item.file) + ": ";
        // These faults concern a file or its header row, so no sequence is added to the place.
        if (item.kind == Kind::kUnreadable || item.kind == Kind::kHeader) {
            verification.summary = place + what;
            return;
        }
        place += "line " + std::to_string(item.line) + ", ";
        if (item.kind == Kind::kEntry) {
            verification.firstBad = PlacedEntry{*item.entry, files_[item.file], item.line};
            place += "sequence " + std::to_string(item.entry->sequence);
        } else if (item.sequence) {
            place += "sequence " + std::to_string(*item.sequence);
        } else {
            // With no readable sequence, the record is placed by the last accepted entry.
            place += "after " + After();
        }
        verification.summary = place + ": " + what;
    }

    Verification Intact() const {
        Verification verification;
        verification.intact = true;
        verification.entries = accepted_;
        if (accepted_ == 0) {
            verification.summary = "no entries yet";
            return verification;
        }
        // An unanchored log is covered from 1 even when its first entry has a higher number: one
        // that passes over 1 to 3 is itself 4.
        const std::uint64_t first = Anchored() ? firstSequence_ : 1;
        verification.summary = common::Counted(accepted_, "entry", "entries") + " in " +
                               common::Counted(files_.size(), "file", "files") + ", sequence " + std::to_string(first) +
                               " to " + std::to_string(chain_.sequence) + ", " + firstUtc_ + " to " + lastUtc_ +
                               ": chain intact";
        // Differences in form are added to the summary but leave the log intact.
        for (std::size_t k = 0; k < files_.size(); ++k) {
            if (!differences_[k].empty()) verification.summary += "; " + FileName(k) + ": " + differences_[k];
        }
        return verification;
    }

    std::vector<fs::path> files_;
    bool anchored_;
    MonthVisitor* each_;
    TimePass* pass_;
    std::size_t file_ = 0;
    std::size_t entriesOfFile_ = 0;
    std::vector<std::string> differences_;  // each file's FormDifference
    ChainState chain_;
    std::optional<Item> waiting_;
    // What waiting_->entry points to, so it must not change while an entry is held.
    Entry waitingEntry_;
    bool blamed_ = false;  // the fault is the last entry accepted, not the one after it
    bool done_ = false;
    Verification result_;
    std::uint64_t accepted_ = 0;
    std::uint64_t firstSequence_ = 0;
    std::string firstUtc_;
    std::string lastUtc_;
};

}  // namespace

// The folder is checked first because MonthFiles gives an empty list for a folder it cannot list,
// and Walk would report that as "no entries yet".
Verification VerifyLog(const fs::path& folder, MonthVisitor* each, TimePass* pass) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) {
        Verification missing;
        missing.summary = "no station log at " + common::PathText(folder) + ": no such folder";
        return missing;
    }
    if (!fs::is_directory(status)) {
        Verification notFolder;
        notFolder.summary = "no station log at " + common::PathText(folder) + ": not a folder";
        return notFolder;
    }
    return Walk(MonthFiles(folder), false, each, pass).Run();
}

// Relies on MonthFiles giving the files in month order. With January to March present and
// firstMonth at February, January is dropped and fromStart is false; if every file is older, the
// list ends up empty.
LogFiles MonthFilesFrom(const fs::path& folder, std::optional<int> firstMonth) {
    LogFiles found{MonthFiles(folder), true};
    if (!firstMonth) return found;
    const auto first = std::find_if(found.files.begin(), found.files.end(), [firstMonth](const fs::path& file) {
        return MonthIndexOfName(common::PathText(file.filename())).value_or(0) >= *firstMonth;
    });
    // Must be read before the erase, which invalidates the iterator.
    found.fromStart = first == found.files.begin();
    found.files.erase(found.files.begin(), first);
    return found;
}

Verification VerifyLogFrom(const fs::path& folder, int firstMonth, MonthVisitor* each, TimePass* pass) {
    LogFiles found = MonthFilesFrom(folder, firstMonth);
    // Nothing was left out, so the chain can be checked from its very start. An empty or missing
    // folder comes here too, and VerifyLog words that case.
    if (found.fromStart) return VerifyLog(folder, each, pass);
    // Earlier files were left out, so the first entry has nothing to be checked against and is
    // taken as the anchor.
    return Walk(std::move(found.files), true, each, pass).Run();
}

}  // namespace kestrane::station_log::record
