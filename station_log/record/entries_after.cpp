// EntriesAfter and EntryCursor: the entries past a sequence, a batch at a
// time, read record by record from the month files that can hold them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "station_log/record/entry_text.h"
#include "station_log/record/log_reader.h"

namespace kestrane::station_log::record {
namespace fs = std::filesystem;

namespace {

// The first entry's sequence of a file, reading no further than it.
class FirstEntry : public MonthVisitor {
public:
    bool OnEntry(Entry& entry, const RecordPlace&) override {
        sequence = entry.sequence;
        return false;
    }
    std::optional<std::uint64_t> sequence;
};

// The file to start from: the newest whose first entry is at most
// after + 1; the files before it hold only entries up to `after`.
std::size_t StartFile(const std::vector<fs::path>& files, std::uint64_t after) {
    for (std::size_t k = files.size(); k-- > 0;) {
        FirstEntry first;
        ReadMonthFile(files[k], first);
        if (first.sequence && *first.sequence <= after + 1) return k;
    }
    return 0;
}

// Takes the entries after `after` up to the limit, noting the place after each.
class Taker : public MonthVisitor {
public:
    struct Last {
        fs::path file;
        ReadFrom from;
        std::uint64_t sequence = 0;
        std::string chain;
    };

    Taker(std::uint64_t after, std::size_t limit) : after_(after), limit_(limit) {}

    // Reads the file on from `from` while there is room.
    void Read(const fs::path& file, ReadFrom from = {}) {
        file_ = &file;
        ReadMonthFile(file, *this, from);
    }
    // Reads on from a place: the record there, if any, must be an entry
    // whose chain follows `chain`; false when it is not.
    bool ReadOn(const fs::path& file, ReadFrom from, const std::string& chain) {
        follows_ = chain;
        Read(file, from);
        return !broken_;
    }

    bool OnEntry(Entry& entry, const RecordPlace& place) override {
        if (follows_ && ChainValue(*std::exchange(follows_, std::nullopt), entry) != entry.chain) return Broken();
        if (entry.sequence <= after_) return true;
        taken_.push_back({entry, *file_, place.line});
        last_ = {*file_, {place.nextOffset, place.nextLine}, entry.sequence, entry.chain};
        return !Full();
    }
    bool OnBad(const BadRecord&) override { return follows_ ? Broken() : true; }

    bool Full() const { return taken_.size() >= limit_; }
    const std::optional<Last>& LastTaken() const { return last_; }
    std::vector<PlacedEntry> Taken() { return std::move(taken_); }

private:
    std::uint64_t after_;
    std::size_t limit_;
    std::vector<PlacedEntry> taken_;
    const fs::path* file_ = nullptr;
    std::optional<std::string> follows_;
    bool broken_ = false;
    std::optional<Last> last_;

    bool Broken() {
        broken_ = true;
        return false;
    }
};

}  // namespace

std::vector<PlacedEntry> EntriesAfter(const fs::path& folder, std::uint64_t after, std::size_t limit) {
    return EntryCursor(folder).After(after, limit);
}

std::vector<PlacedEntry> EntryCursor::After(std::uint64_t after, std::size_t limit) {
    if (limit == 0) return {};
    std::optional<Taker> taker;
    std::vector<fs::path> files;
    std::size_t next = 0;
    if (place_ && place_->sequence <= after) {
        taker.emplace(after, limit);
        // What stands at the place must follow the entry given last; else
        // the file was changed (cut back, put back from a copy).
        if (!taker->ReadOn(place_->file, place_->from, place_->chain)) taker.reset();
        if (taker && !taker->Full()) {
            files = MonthFiles(folder_);
            const auto file = std::find(files.begin(), files.end(), place_->file);
            next = static_cast<std::size_t>(file - files.begin()) + 1;
            if (file == files.end()) taker.reset();
        }
    }
    if (!taker) {
        place_.reset();
        taker.emplace(after, limit);
        if (files.empty()) files = MonthFiles(folder_);
        next = StartFile(files, after);
    }
    for (; next < files.size() && !taker->Full(); ++next) taker->Read(files[next]);
    if (const auto& last = taker->LastTaken()) place_ = Place{last->file, last->from, last->sequence, last->chain};
    return taker->Taken();
}

}  // namespace kestrane::station_log::record
