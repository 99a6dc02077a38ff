// VerifyLog: the whole folder's records in order, checked against the chain;
// the first that does not follow is named with what most likely happened.

#include <limits>
#include <system_error>

#include "common/escaped_text.h"
#include "common/path_text.h"
#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

enum class Kind { kEntry, kBad, kTorn, kUnreadable, kHeader };

struct Item {
    Kind kind = Kind::kEntry;
    std::size_t file = 0;
    int line = 0;
    const PlacedEntry* placed = nullptr;  // kEntry
    std::string what;
    std::optional<std::uint64_t> sequence;  // kBad, kTorn: the record's own, when readable
    bool firstOfFile = false;
};

// The last entry accepted and the chain it ends.
struct ChainState {
    std::uint64_t sequence = 0;
    std::string value{kFirstChain};
    std::string before{kFirstChain};  // the chain the last accepted entry follows
    std::optional<std::size_t> last;  // its item
};

// The next sequence; or, for an entry that says it passes over sequences (a
// record cut off before it, sequences site monitoring published), the one
// after them, when they begin at the next.
bool Follows(const ChainState& chain, const Entry& entry) {
    const std::optional<SkippedSequences> skipped = SkippedBy(entry);
    const bool next = skipped ? skipped->first == chain.sequence + 1 &&
                                    skipped->last < std::numeric_limits<std::uint64_t>::max() &&
                                    entry.sequence == skipped->last + 1
                              : entry.sequence == chain.sequence + 1;
    return next && entry.chain == ChainValue(chain.value, entry);
}

class Walk {
public:
    explicit Walk(std::vector<fs::path> files) : files_(std::move(files)) {
        for (const fs::path& file : files_) texts_.push_back(ReadMonthFile(file));
        for (std::size_t k = 0; k < files_.size(); ++k) AddItems(k);
    }

    Verification Run() {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            if (item.kind == Kind::kUnreadable || item.kind == Kind::kHeader) return Fault(i, item.what);
            if (item.kind == Kind::kEntry && Follows(chain_, item.placed->entry)) {
                Accept(i);
                continue;
            }
            return Fault(i, Describe(i));
        }
        return Intact();
    }

private:
    void AddItems(std::size_t k) {
        const MonthFileText& text = texts_[k];
        if (!text.readable) {
            items_.push_back({Kind::kUnreadable, k, 0, nullptr, *text.problem, {}, false});
            return;
        }
        if (!text.headerFound) items_.push_back({Kind::kHeader, k, 1, nullptr, *text.problem, {}, false});
        std::size_t bad = 0;
        for (std::size_t e = 0; e <= text.entries.size(); ++e) {
            for (; bad < text.badRecords.size() && text.badRecords[bad].before == e; ++bad) {
                const BadRecord& record = text.badRecords[bad];
                items_.push_back({Kind::kBad, k, record.line, nullptr, "not a well-formed entry: " + record.what,
                                  record.sequence, false});
            }
            if (e == text.entries.size()) break;
            items_.push_back({Kind::kEntry, k, text.entries[e].line, &text.entries[e], {}, {}, e == 0});
        }
        if (text.tornLine) items_.push_back({Kind::kTorn, k, *text.tornLine, nullptr, {}, text.tornSequence, false});
    }

    const Entry* EntryAt(std::size_t i) const {
        return i < items_.size() && items_[i].kind == Kind::kEntry ? &items_[i].placed->entry : nullptr;
    }

    void Accept(std::size_t i) {
        const Entry& entry = items_[i].placed->entry;
        chain_.before = chain_.value;
        chain_.value = entry.chain;
        chain_.sequence = entry.sequence;
        chain_.last = i;
        if (accepted_ == 0) firstUtc_ = entry.utcTime;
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
        if (item.file + 1 == files_.size()) {
            return what +
                   ": the log was cut off here, or the panel stopped while writing it; "
                   "its next start cuts it off and records a \"torn line found\" entry";
        }
        return what + " and a newer month file follows: the file was cut off";
    }

    // Why entry i does not follow the last one accepted; may name the entry
    // before it instead, when that is the one that was put in.
    std::string DescribeEntry(std::size_t i) {
        const Entry& entry = items_[i].placed->entry;
        const Entry* next = EntryAt(i + 1);
        const std::uint64_t expected = chain_.sequence + 1;
        const bool nextFollows = next && Follows(chain_, *next);
        if (entry.sequence == expected) {
            if (nextFollows) {
                return "inserted: the entry after it has the same sequence and follows " + After() +
                       ", this one does not";
            }
            return "changed: its chain value does not follow from its fields and " + After();
        }
        if (entry.sequence < expected) {
            if (chain_.last && EntryRecord(entry) == EntryRecord(items_[*chain_.last].placed->entry)) {
                return "inserted: a second copy of the entry before it";
            }
            if (entry.sequence == chain_.sequence && chain_.last && entry.chain == ChainValue(chain_.before, entry)) {
                blamed_ = *chain_.last;
                return "inserted: the entry after it (line " + std::to_string(items_[i].line) +
                       ") has the same sequence and follows the entry before this one";
            }
            if (nextFollows) {
                return "inserted: sequence " + std::to_string(entry.sequence) + " after " +
                       std::to_string(chain_.sequence) + ", and the entry after it follows " + After();
            }
            if (entry.sequence == chain_.sequence) return "sequence repeated: " + After() + " stands before it";
            return "reordered: sequence " + std::to_string(entry.sequence) + " after " +
                   std::to_string(chain_.sequence);
        }
        Entry asWritten = entry;
        asWritten.sequence = expected;
        if (ChainValue(chain_.value, asWritten) == entry.chain) {
            return "changed: its sequence was " + std::to_string(expected) + " when it was written";
        }
        if (next && next->sequence == expected) {
            return "reordered: sequence " + std::to_string(entry.sequence) + " stands before " +
                   std::to_string(expected);
        }
        if (chain_.sequence == 0) {
            return "the log begins at sequence " + std::to_string(entry.sequence) +
                   ", not 1: entries or month files missing before it";
        }
        if (items_[i].firstOfFile && chain_.last && items_[*chain_.last].file != items_[i].file) {
            return "sequence " + std::to_string(entry.sequence) + " follows " + std::to_string(chain_.sequence) +
                   " of " + FileName(items_[*chain_.last].file) + ": entries or a month file missing";
        }
        return "removed: " + Missing(expected, entry.sequence - 1);
    }

    std::string Describe(std::size_t i) {
        const Item& item = items_[i];
        if (item.kind == Kind::kTorn) return DescribeTorn(item);
        if (item.kind == Kind::kBad) return item.what;
        return DescribeEntry(i);
    }

    Verification Fault(std::size_t i, const std::string& what) {
        const std::size_t at = blamed_.value_or(i);
        const Item& item = items_[at];
        Verification verification;
        verification.entries = accepted_;
        verification.endsInsideRecord = item.kind == Kind::kTorn && item.file + 1 == files_.size();
        std::string place = FileName(item.file) + ": ";
        if (item.kind == Kind::kUnreadable || item.kind == Kind::kHeader) {
            verification.summary = place + what;
            return verification;
        }
        place += "line " + std::to_string(item.line) + ", ";
        if (item.kind == Kind::kEntry) {
            verification.firstBad = *item.placed;
            place += "sequence " + std::to_string(item.placed->entry.sequence);
        } else if (item.sequence) {
            place += "sequence " + std::to_string(*item.sequence);
        } else {
            place += "after " + After();
        }
        verification.summary = place + ": " + what;
        return verification;
    }

    Verification Intact() const {
        Verification verification;
        verification.intact = true;
        verification.entries = accepted_;
        if (accepted_ == 0) {
            verification.summary = "no entries yet";
            return verification;
        }
        verification.summary = common::Counted(accepted_, "entry", "entries") + " in " +
                               common::Counted(files_.size(), "file", "files") + ", sequence 1 to " +
                               std::to_string(chain_.sequence) + ", " + firstUtc_ + " to " + lastUtc_ +
                               ": chain intact";
        for (std::size_t k = 0; k < files_.size(); ++k) {
            const std::string difference = FormDifference(texts_[k]);
            if (!difference.empty()) verification.summary += "; " + FileName(k) + ": " + difference;
        }
        return verification;
    }

    std::vector<fs::path> files_;
    std::vector<MonthFileText> texts_;
    std::vector<Item> items_;
    ChainState chain_;
    std::optional<std::size_t> blamed_;
    std::uint64_t accepted_ = 0;
    std::string firstUtc_;
    std::string lastUtc_;
};

}  // namespace

Verification VerifyLog(const fs::path& folder) {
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
    return Walk(MonthFiles(folder)).Run();
}

}  // namespace kestrane::station_log::record
