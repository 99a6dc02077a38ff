/*
 * Checks two text functions used when a module library lacks entries: DecoratedNames, which turns
 * an entry's plain name into its decorated forms, and MissingEntriesMessage, which words the
 * refusal from the missing names, the decorated names and a next step. Each function has its own
 * table of cases, fed through a parameterised fixture to a single test body. The expected wording
 * is spelled out in the tables and the two constants above the second one, so a change to the
 * message has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb/binding/missing_entries.h"

namespace kestrane::usb::binding::testing {
namespace {

// The decorated names of each entry the panel binds: its arguments' bytes
// on a 32-bit stack, after "@", with MSVC's leading "_" as a second form.
struct DecorationCase {
    const char* entry;
    // Compared as a whole, so order counts: the form without the leading underscore comes first.
    // Empty means the entry has no decorated form to look for.
    std::vector<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failure would print the case as raw bytes.
void PrintTo(const DecorationCase& decoration, std::ostream* out) { *out << decoration.entry; }

class Decoration : public ::testing::TestWithParam<DecorationCase> {};

TEST_P(Decoration, NamesBothForms) { EXPECT_EQ(DecoratedNames(GetParam().entry), GetParam().names); }

// Each argument fills a 4-byte stack slot whatever its own size, so DoEEPROMWrite, with a 16-bit
// and an 8-bit argument, gets @8 and not @3. Tests are named by index, Case0 to Case7, because
// GoogleTest allows neither an empty name nor an "@" in one.
INSTANTIATE_TEST_SUITE_P(Entries, Decoration,
                         ::testing::Values(DecorationCase{"DoRS232Send", {"DoRS232Send@4", "_DoRS232Send@4"}},
                                           DecorationCase{"DoEEPROMWrite", {"DoEEPROMWrite@8", "_DoEEPROMWrite@8"}},
                                           DecorationCase{"DoEEPROMRead", {"DoEEPROMRead@8", "_DoEEPROMRead@8"}},
                                           DecorationCase{"DoGetInDataPort",
                                                          {"DoGetInDataPort@4", "_DoGetInDataPort@4"}},
                                           // Entries the panel does not bind, and names that only resemble one.
                                           DecorationCase{"DoGetOutDataPort", {}}, DecorationCase{"DoRS232Send@4", {}},
                                           DecorationCase{"dors232send", {}}, DecorationCase{"", {}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The refusal's words: what the library lacks, what it has in its place,
// and the next step after them, in that order.
struct WordsCase {
    const char* name;
    std::vector<std::string> missing;
    std::vector<std::string> decorated;
    // Brings its own separator, a leading space or a blank line, since the message must end with
    // exactly this text.
    std::string nextStep;
    std::vector<std::string> said;  // in this order
    // Must not occur anywhere in the message, whatever the position.
    std::vector<std::string> notSaid;
};

void PrintTo(const WordsCase& words, std::ostream* out) { *out << words.name; }

class RefusalWords : public ::testing::TestWithParam<WordsCase> {};

// Looks for each part only after the end of the one before, which proves the order while leaving
// the words in between free. In OneDecorated, for instance, "a decorated name, " and the
// plain-names sentence are separate parts, so the explanation between them can change without
// failing the test.
TEST_P(RefusalWords, SayWhatIsMissingThenWhatIsThereThenWhatToDo) {
    const WordsCase& words = GetParam();
    const std::string message =
        MissingEntriesMessage({"/opt/m/libAVR309.so", words.missing, words.decorated}, words.nextStep);
    std::size_t at = 0;
    for (const std::string& part : words.said) {
        const std::size_t found = message.find(part, at);
        // Stops the test here, because adding to npos would wrap round and make the later searches
        // start at a meaningless place.
        ASSERT_NE(found, std::string::npos) << "'" << part << "' missing or out of order in: " << message;
        at = found + part.size();
    }
    for (const std::string& part : words.notSaid) EXPECT_EQ(message.find(part), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(words.nextStep)) << message;
}

// Starts with the semicolon so that, joined to a list of entries, it also proves that the list
// ends there.
const std::string kRefused = "; the panel refused it before sending anything to the module.";
const std::string kPlainOnly = "the panel binds only the plain names.";

// The number of names drives the grammar: one gives "no entry", two are joined by "and", four take
// commas with "and" before the last. OneEntry also forbids "exports" and "decorated", as nothing
// decorated was found. In NoNextStep the ending check holds for any text, so the forbidden double
// space is what guards against a stray gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalWords,
    ::testing::Values(
        WordsCase{"OneEntry",
                  {"DoRS232Send"},
                  {},
                  " Put the module's host library in its place.",
                  {"The module library /opt/m/libAVR309.so has no entry DoRS232Send" + kRefused,
                   " Put the module's host library in its place."},
                  {"decorated", "exports", "entries"}},
        WordsCase{"TwoEntries",
                  {"DoEEPROMWrite", "DoGetInDataPort"},
                  {},
                  "\n\nNext.",
                  {"has no entries DoEEPROMWrite and DoGetInDataPort" + kRefused, "\n\nNext."},
                  {"decorated", "DoRS232Send"}},
        WordsCase{"AllFourDecorated",
                  {"DoRS232Send", "DoEEPROMWrite", "DoEEPROMRead", "DoGetInDataPort"},
                  {"DoRS232Send@4", "DoEEPROMWrite@8", "DoEEPROMRead@8", "DoGetInDataPort@4"},
                  "\n\nAsk for a build that exports the plain names.",
                  {"has no entries DoRS232Send, DoEEPROMWrite, DoEEPROMRead and DoGetInDataPort" + kRefused,
                   " It exports DoRS232Send@4, DoEEPROMWrite@8, DoEEPROMRead@8 and DoGetInDataPort@4 instead: "
                   "decorated names, ",
                   kPlainOnly, "\n\nAsk for a build that exports the plain names."},
                  {}},
        WordsCase{"OneDecorated",
                  {"DoEEPROMRead"},
                  {"_DoEEPROMRead@8"},
                  " Next.",
                  {"has no entry DoEEPROMRead" + kRefused, " It exports _DoEEPROMRead@8 instead: a decorated name, ",
                   kPlainOnly, " Next."},
                  {"decorated names"}},
        WordsCase{"NoNextStep", {"DoRS232Send"}, {}, "", {"has no entry DoRS232Send" + kRefused}, {"  "}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::usb::binding::testing
