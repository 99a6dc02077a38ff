// The console's stream buffer: a console that turns each piece it is given
// into UTF-16 must never get half a character, however the text is flushed.

#include "os/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/escaped_text.h"

namespace kestrane::os {
namespace {

// What a writer was handed, piece by piece.
struct Pieces {
    std::vector<std::string> given;
    bool fails = false;

    WholeCharacterBuffer::Writer Writer() {
        // The returned function keeps a pointer to this object, so the Pieces must outlive the
        // buffer; each test declares it first.
        return [this](std::string_view text) {
            given.emplace_back(text);
            return !fails;
        };
    }
    std::string Joined() const {
        std::string joined;
        for (const std::string& piece : given) joined += piece;
        return joined;
    }
};

constexpr char kText[] = "Öl ✓ 𝄞 Sendeleistung geprüft\n";

TEST(WholeCharacterBuffer, AFlushAfterEveryByteHandsOnlyWholeCharacters) {
    Pieces pieces;
    {
        WholeCharacterBuffer buffer(pieces.Writer());
        std::ostream out(&buffer);
        for (const char byte : std::string(kText)) out << byte << std::flush;
    }
    EXPECT_EQ(pieces.Joined(), kText);
    for (const std::string& piece : pieces.given) EXPECT_EQ(common::ValidUtf8(piece), piece);
    // The text has 29 characters, so more than 10 pieces shows that flushes passed text on instead
    // of leaving it all for the end.
    EXPECT_GT(pieces.given.size(), 10u);
}

TEST(WholeCharacterBuffer, HoldsTextUntilAFlush) {
    Pieces pieces;
    WholeCharacterBuffer buffer(pieces.Writer());
    std::ostream out(&buffer);
    out << "seq  local time";
    // No newline or flush has come yet, and the text is short enough not to fill the buffer.
    EXPECT_TRUE(pieces.given.empty());
    out << std::flush;
    EXPECT_EQ(pieces.given, std::vector<std::string>{"seq  local time"});
}

TEST(WholeCharacterBuffer, AnUnfinishedCharacterWaitsForItsRestThenGoesAtTheEnd) {
    Pieces pieces;
    {
        WholeCharacterBuffer buffer(pieces.Writer());
        std::ostream out(&buffer);
        // 0xC3 opens a two-byte character, so the flush hands over "ab" and keeps that byte until
        // 0xA4 completes it.
        out << "ab\xc3" << std::flush;
        EXPECT_EQ(pieces.given, std::vector<std::string>{"ab"});
        out << "\xa4" << std::flush;
        EXPECT_EQ(pieces.given.back(), "\xc3\xa4");
        out << "\xe2\x9c" << std::flush;
        // E2 9C are two of the three bytes of a check mark, so this flush adds no piece to the two
        // already given.
        EXPECT_EQ(pieces.given.size(), 2u);
    }
    // The buffer's end hands over even an unfinished character, so no byte is lost.
    EXPECT_EQ(pieces.given.back(), "\xe2\x9c");
}

TEST(WholeCharacterBuffer, LongTextGoesInWholeCharactersWithoutAFlush) {
    Pieces pieces;
    // One round is 2 + 3 + 4 = 9 bytes, so 1112 rounds make 10008. Nine does not divide a power of
    // two, so a buffer of such a size would fill in the middle of a round.
    std::string text;
    while (text.size() < 10000) text += "Ö✓𝄞";
    {
        WholeCharacterBuffer buffer(pieces.Writer());
        std::ostream out(&buffer);
        out << text;
        // Checked while the buffer still lives, so these pieces came from it filling up and not
        // from its destructor.
        EXPECT_FALSE(pieces.given.empty());
    }
    EXPECT_EQ(pieces.Joined(), text);
    for (const std::string& piece : pieces.given) EXPECT_EQ(common::ValidUtf8(piece), piece);
}

TEST(WholeCharacterBuffer, AFailedWriteFailsTheStream) {
    Pieces pieces;
    pieces.fails = true;
    WholeCharacterBuffer buffer(pieces.Writer());
    std::ostream out(&buffer);
    out << "no room" << std::flush;
    // The writer's false travels through the buffer's sync to the stream, whose flush then sets
    // badbit.
    EXPECT_TRUE(out.bad());
}

}  // namespace
}  // namespace kestrane::os
