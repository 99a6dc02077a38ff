// The configuration's remote operation keys: a table of lines and what each
// gives or why it is refused, written back and read again; the broker as
// the configuration says it; when remote commands are taken.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitoring/configuration.h"

namespace kestrane::monitoring {
namespace {

// ParseConfiguration is handed the text itself, so this is just the name expected in front of each
// problem.
constexpr std::string_view kFile = "/etc/site/monitoring.conf";
const std::string kGood = "broker mqtts://broker.example.net:8883\nsite alpine-7\nusername panel-7\n";

// One row of the table. An empty problem means the lines must be accepted and the three values
// before it are compared. With a problem set the test returns before it looks at them, so the
// false, {} and 10 in refused rows merely fill the places up to it.
struct RemoteCase {
    std::string name;
    std::string lines;  // after kGood, from line 4
    bool remoteControl = false;
    std::vector<std::string> operators = {};
    // Rows that leave command-max-age out expect the default, so they also check that it is filled
    // in.
    int commandMaxAge = kDefaultCommandMaxAge;
    std::string problem = {};  // refused: the problem after the file's name
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's bytes.
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class RemoteKeys : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteKeys, ReadTheirValuesOrSayWhyNot) {
    const RemoteCase& c = GetParam();
    // The row's lines follow kGood directly, which is why kGood ends with a newline.
    const ReadConfiguration read = ParseConfiguration(kGood + c.lines, kFile);
    if (!c.problem.empty()) {
        EXPECT_FALSE(read.configuration.has_value());
        // The whole text is compared, line number included, so a changed wording of a problem has
        // to be changed in the table as well.
        EXPECT_EQ(read.problem, std::string(kFile) + ": " + c.problem);
        return;
    }
    // This must stop the test on failure, as the next line dereferences the configuration.
    ASSERT_TRUE(read.configuration) << read.problem;
    const Configuration& got = *read.configuration;
    EXPECT_EQ(got.remoteControl, c.remoteControl);
    EXPECT_EQ(got.operators, c.operators);
    EXPECT_EQ(got.commandMaxAge, c.commandMaxAge);
    // Naming operators is not enough: the row Off has alice but remote-control no, so false is
    // expected here.
    EXPECT_EQ(RemoteControlConfigured(got), c.remoteControl && !c.operators.empty());
    // The accepted configuration is written out and parsed once more. The comparison covers the
    // whole object, so the broker, site and username from kGood must survive the trip along with
    // the remote keys.
    const ReadConfiguration again = ParseConfiguration(FormatConfiguration(got), kFile);
    ASSERT_TRUE(again.configuration) << again.problem;
    EXPECT_EQ(*again.configuration, got) << "written and read again";
}

// Builds " op1 op2 ... op33". Every name has its space in front, so the string can be put straight
// after the word operators, and cutting at the last space drops exactly op33.
const std::string kThirtyThree = [] {
    std::string names;
    for (int i = 1; i <= 33; ++i) names += " op" + std::to_string(i);
    return names;
}();

// The expected list for the row ThirtyTwo: a count of 32 gives op1 to op32, the names left when
// op33 has been cut from kThirtyThree.
std::vector<std::string> FirstOperators(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("op" + std::to_string(i));
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RemoteKeys,
    ::testing::Values(
        RemoteCase{"Defaults", ""},
        RemoteCase{"On", "remote-control yes\noperators alice bob\n", true, {"alice", "bob"}},
        RemoteCase{"OperatorsFirst", "operators alice\nremote-control yes\n", true, {"alice"}},
        RemoteCase{"Off", "remote-control no\noperators alice\n", false, {"alice"}},
        RemoteCase{"OperatorsAloneDoNothing", "operators alice\n", false, {"alice"}},
        RemoteCase{
            "TabsAndRuns", "remote-control yes\noperators  alice\t\tbob   carol\n", true, {"alice", "bob", "carol"}},
        RemoteCase{"UnicodeName", "remote-control yes\noperators zoë\n", true, {"zoë"}},
        RemoteCase{"ThirtyTwo", "operators" + kThirtyThree.substr(0, kThirtyThree.rfind(' ')) + "\n", false,
                   FirstOperators(32)},
        RemoteCase{"ShortestMaxAge", "command-max-age 1\n", false, {}, 1},
        RemoteCase{"LongestMaxAge", "command-max-age 300\n", false, {}, 300},
        RemoteCase{"RemoteWithoutOperators",
                   "remote-control yes\n",
                   false,
                   {},
                   10,
                   "line 4: remote-control yes needs operators"},
        RemoteCase{"RemoteWord", "remote-control on\n", false, {}, 10, "line 4: remote-control must be yes or no"},
        RemoteCase{"RemoteTwice",
                   "remote-control no\nremote-control yes\n",
                   false,
                   {},
                   10,
                   "line 5: remote-control is given again (first on line 4)"},
        RemoteCase{"OperatorsEmpty", "operators\n", false, {}, 10, "line 4: operators needs a value"},
        RemoteCase{"OperatorsTwice",
                   "operators alice\noperators bob\n",
                   false,
                   {},
                   10,
                   "line 5: operators is given again (first on line 4)"},
        RemoteCase{"OperatorWildcard",
                   "operators alice +\n",
                   false,
                   {},
                   10,
                   "line 4: operator \"+\" is not a broker account's name (no +, # or /)"},
        RemoteCase{"OperatorHash",
                   "operators a#b\n",
                   false,
                   {},
                   10,
                   "line 4: operator \"a#b\" is not a broker account's name (no +, # or /)"},
        RemoteCase{"OperatorLevels",
                   "operators alice/x\n",
                   false,
                   {},
                   10,
                   "line 4: operator \"alice/x\" is not a broker account's name (no +, # or /)"},
        RemoteCase{"OperatorNotUtf8",
                   "operators al\xffice\n",
                   false,
                   {},
                   10,
                   "line 4: operator \"al\\xffice\" is not a broker account's name (no +, # or /)"},
        RemoteCase{
            "OperatorTwice", "operators alice bob alice\n", false, {}, 10, "line 4: operator \"alice\" is named twice"},
        RemoteCase{"ThePanelsOwnAccount",
                   "remote-control yes\noperators alice panel-7\n",
                   false,
                   {},
                   10,
                   "line 5: operator \"panel-7\" is the panel's own username"},
        RemoteCase{
            "ThirtyThree", "operators" + kThirtyThree + "\n", false, {}, 10, "line 4: operators names more than 32"},
        RemoteCase{"MaxAgeZero",
                   "command-max-age 0\n",
                   false,
                   {},
                   10,
                   "line 4: command-max-age \"0\" is not a number of seconds from 1 to 300"},
        RemoteCase{"MaxAgeTooLong",
                   "command-max-age 301\n",
                   false,
                   {},
                   10,
                   "line 4: command-max-age \"301\" is not a number of seconds from 1 to 300"},
        RemoteCase{"MaxAgeWithUnit",
                   "command-max-age 10s\n",
                   false,
                   {},
                   10,
                   "line 4: command-max-age \"10s\" is not a number of seconds from 1 to 300"}),
    [](const auto& info) { return info.param.name; });

TEST(RemoteKeys, ThePanelsOwnAccountIsRefusedWhereverTheUsernameStands) {
    const ReadConfiguration read =
        ParseConfiguration("operators alice me\nbroker mqtts://b:1\nsite s\nusername me\n", kFile);
    EXPECT_EQ(read.problem, std::string(kFile) + ": line 1: operator \"me\" is the panel's own username");
}

// One pair serves both directions: the broker must be written as the text, and the text must be
// read as the broker.
struct BrokerTextCase {
    Broker broker;
    std::string text;
};

class BrokerAsText : public ::testing::TestWithParam<BrokerTextCase> {};

TEST_P(BrokerAsText, IsTheConfigurationsSpellingAndReadsBack) {
    EXPECT_EQ(BrokerText(GetParam().broker), GetParam().text);
    EXPECT_EQ(ParseBroker(GetParam().text), GetParam().broker);
}

// The first member picks the scheme, true for mqtts and false for mqtt. In the IPv6 row the broker
// holds the bare address and the brackets stand in the text alone, where they keep the address's
// own colons apart from the one before the port.
INSTANTIATE_TEST_SUITE_P(Brokers, BrokerAsText,
                         ::testing::Values(BrokerTextCase{{true, "broker.example.net", 8883},
                                                          "mqtts://broker.example.net:8883"},
                                           BrokerTextCase{{false, "127.0.0.1", 1883}, "mqtt://127.0.0.1:1883"},
                                           BrokerTextCase{{true, "2001:db8::7", 8884}, "mqtts://[2001:db8::7]:8884"}));

// Goes through the four combinations in turn: neither, operators alone, both, and the switch
// alone. The object is filled by hand because the parser refuses remote-control yes without
// operators, so the last combination could not come from a configuration file.
TEST(RemoteControlConfigured, WantsTheSwitchAndAnOperator) {
    Configuration c;
    EXPECT_FALSE(RemoteControlConfigured(c));
    c.operators = {"alice"};
    EXPECT_FALSE(RemoteControlConfigured(c));
    c.remoteControl = true;
    EXPECT_TRUE(RemoteControlConfigured(c));
    c.operators.clear();
    EXPECT_FALSE(RemoteControlConfigured(c));
}

}  // namespace
}  // namespace kestrane::monitoring
