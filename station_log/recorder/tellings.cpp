/*
 * Splits the bytes of one event into tellings in a single walk from front to back. TellingsOf
 * calls NextTelling until the reader is at its end; each call takes one to three bytes, so the
 * loop finishes and each byte lands in exactly one telling, in the order sent.
 */
#include "station_log/recorder/tellings.h"

#include <cstddef>

namespace kestrane::station_log::recorder {
namespace {

class ByteReader {
public:
    explicit ByteReader(const std::vector<SentByte>& sent) : sent_(sent) {}

    bool AtEnd() const { return next_ == sent_.size(); }
    // Does no range check: the caller must know from AtEnd or Has that the byte is there.
    const SentByte& Peek(std::size_t ahead = 0) const { return sent_[next_ + ahead]; }
    bool Has(std::size_t ahead) const { return next_ + ahead < sent_.size(); }
    bool ChannelNext() const { return !AtEnd() && DecodeSerialByte(Peek().data).isChannel; }

    // Moves the next byte into the telling.
    void Take(Telling& telling) { telling.sent.push_back(sent_[next_++]); }

    // The channel byte that ends an off or on switch, when one follows.
    void TakeChannelIfNext(Telling& telling) {
        if (!ChannelNext()) return;
        telling.channel = DecodeSerialByte(Peek().data).channel;
        Take(telling);
    }

private:
    // A reference, so the bytes must outlive the reader.
    const std::vector<SentByte>& sent_;
    std::size_t next_ = 0;
};

Telling NextTelling(ByteReader& reader) {
    Telling telling;
    const SerialByteMeaning meaning = DecodeSerialByte(reader.Peek().data);
    telling.control = meaning;
    if (meaning.isChannel) {
        telling.channel = meaning.channel;
        reader.Take(telling);
        return telling;
    }
    // Tested before the first byte is judged alone, since the power step would otherwise become a
    // telling of its own, cut off from the control byte that settles it.
    if (reader.Has(1) && IsSwitchOnStep(reader.Peek().data, reader.Peek(1).data)) {
        telling.kind = Telling::Kind::kSwitchOn;
        telling.control = DecodeSerialByte(reader.Peek(1).data);
        reader.Take(telling);
        reader.Take(telling);
        reader.TakeChannelIfNext(telling);
        return telling;
    }
    reader.Take(telling);
    if (meaning.plusOff) {
        telling.kind = Telling::Kind::kSwitchOff;
        reader.TakeChannelIfNext(telling);
    } else {
        telling.kind = Telling::Kind::kControl;
    }
    return telling;
}

}  // namespace

std::vector<Telling> TellingsOf(const std::vector<SentByte>& sent) {
    std::vector<Telling> tellings;
    ByteReader reader(sent);
    while (!reader.AtEnd()) tellings.push_back(NextTelling(reader));
    return tellings;
}

// An empty list gives true, so a caller must test for no bytes itself, as StationRecorder::Learn
// does.
bool AllTaken(const std::vector<SentByte>& sent) {
    for (const SentByte& byte : sent) {
        if (!byte.reply.Done()) return false;
    }
    return true;
}

}  // namespace kestrane::station_log::recorder
