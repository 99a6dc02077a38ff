// The monitoring configuration's reader: a table of files and what each
// gives, the broker's address, the password file's checks, where the file is.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "monitoring/configuration.h"
#include "monitoring/monitoring_start.h"

namespace kestrane::monitoring {
namespace {

// Only a name to put before problems: ParseConfiguration is given the text itself and this path
// need not exist.
constexpr std::string_view kFile = "/etc/site/monitoring.conf";
const std::string kGood = "broker mqtts://broker.example.net:8883\nsite alpine-7\n";

struct FileCase {
    std::string name;
    std::string text;
    // Written without the file's name, which the test puts in front.
    std::string problem;  // empty: accepted
};

// Shows a failing case by its name, as some texts hold control characters.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ConfigurationFile : public ::testing::TestWithParam<FileCase> {};

// An accepted file must leave the problem empty and a refused one must leave no configuration, so
// a caller can go by either. The problem is compared whole, wording and line number included.
TEST_P(ConfigurationFile, GivesItsConfigurationOrItsOneLineProblem) {
    const ReadConfiguration read = ParseConfiguration(GetParam().text, kFile);
    if (GetParam().problem.empty()) {
        EXPECT_TRUE(read.configuration.has_value()) << read.problem;
        EXPECT_EQ(read.problem, "");
    } else {
        EXPECT_FALSE(read.configuration.has_value());
        EXPECT_EQ(read.problem, std::string(kFile) + ": " + GetParam().problem);
    }
}

// A fault in a line is told with that line's number, a missing line without one. An empty file
// lacks both broker and site, and the broker is named first. Port 65536 is one above the largest.
// The cases of plain mqtt put the site first to show that the number is the broker's own line, 2.
// NulInLine gives its length, 13, because a string made from the bare literal would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigurationFile,
    ::testing::Values(
        FileCase{"Smallest", kGood, ""},
        FileCase{"CommentsBlanksAndCrlf",
                 "# site monitoring\r\n\r\n  broker   mqtts://b.example:8883  \r\n\tsite s1\r\n# end", ""},
        FileCase{
            "EveryKey",
            kGood + "username alpine\npassword-file /etc/site/pw\nca-file /etc/site/ca.pem\n"
                    "certificate-file /etc/site/c.pem\nkey-file /etc/site/k.pem\nkeepalive 3600\nallow-plain-text no\n",
            ""},
        FileCase{"PlainToLoopback", "broker mqtt://127.0.0.1:1883\nsite s\n", ""},
        FileCase{"PlainToLocalhost", "broker mqtt://localhost\nsite s\n", ""},
        FileCase{"PlainToIpv6Loopback", "broker mqtt://[::1]:1883\nsite s\n", ""},
        FileCase{"PlainAllowed", "broker mqtt://10.0.0.5:1883\nsite s\nallow-plain-text yes\n", ""},
        FileCase{"UnknownKey", kGood + "color red\n", "line 3: unknown key \"color\""},
        FileCase{"KeyInAnotherCase", "Broker mqtts://b:1\n", "line 1: unknown key \"Broker\""},
        FileCase{"DuplicateKey", kGood + "site beta\n", "line 3: site is given again (first on line 2)"},
        FileCase{"NoValue", kGood + "username\n", "line 3: username needs a value"},
        FileCase{"NoBroker", "site s\n", "no broker line (broker mqtts://HOST:PORT)"},
        FileCase{"NoSite", "broker mqtts://b:1\n", "no site line (site NAME)"},
        FileCase{"EmptyFile", "", "no broker line (broker mqtts://HOST:PORT)"},
        FileCase{"BrokerScheme", "broker http://b:1\nsite s\n",
                 "line 1: broker \"http://b:1\" is not mqtts://HOST:PORT or mqtt://HOST:PORT"},
        FileCase{"BrokerPortTooLarge", "broker mqtts://b:65536\nsite s\n",
                 "line 1: broker \"mqtts://b:65536\" is not mqtts://HOST:PORT or mqtt://HOST:PORT"},
        FileCase{"BrokerPath", "broker mqtts://b:1/x\nsite s\n",
                 "line 1: broker \"mqtts://b:1/x\" is not mqtts://HOST:PORT or mqtt://HOST:PORT"},
        FileCase{"PlainToTheNetwork", "site s\nbroker mqtt://192.0.2.7:1883\n",
                 "line 2: plain mqtt:// to 192.0.2.7, not a loopback address, would send the password in the clear: "
                 "use mqtts://, or add \"allow-plain-text yes\""},
        FileCase{"PlainToANameLikeLoopback", "site s\nbroker mqtt://localhost.example.com\n",
                 "line 2: plain mqtt:// to localhost.example.com, not a loopback address, would send the password in "
                 "the clear: use mqtts://, or add \"allow-plain-text yes\""},
        FileCase{"SiteWithSlash", "broker mqtts://b:1\nsite a/b\n",
                 "line 2: site \"a/b\" may hold only letters, digits, - and _ (at most 64)"},
        FileCase{"SiteWithWildcard", "broker mqtts://b:1\nsite #\n",
                 "line 2: site \"#\" may hold only letters, digits, - and _ (at most 64)"},
        FileCase{"RelativeCaFile", kGood + "ca-file ca.pem\n", "line 3: \"ca.pem\" is not an absolute path"},
        FileCase{"KeepaliveTooShort", kGood + "keepalive 4\n",
                 "line 3: keepalive \"4\" is not a number of seconds from 5 to 3600"},
        FileCase{"KeepaliveNotANumber", kGood + "keepalive 30s\n",
                 "line 3: keepalive \"30s\" is not a number of seconds from 5 to 3600"},
        FileCase{"PlainTextWord", kGood + "allow-plain-text true\n", "line 3: allow-plain-text must be yes or no"},
        FileCase{"CertificateWithoutKey", kGood + "certificate-file /c.pem\n",
                 "line 3: certificate-file and key-file go together; only certificate-file is given"},
        FileCase{"KeyWithoutCertificate", kGood + "key-file /k.pem\n",
                 "line 3: certificate-file and key-file go together; only key-file is given"},
        FileCase{"PasswordWithoutUser", kGood + "password-file /pw\n", "line 3: password-file needs a username line"},
        FileCase{"ControlCharacter", kGood + "username a\x1b[2Jb\n", "line 3: the line holds a control character"},
        FileCase{"NulInLine", kGood + std::string("username a\0b\n", 13), "line 3: the line holds a control character"},
        FileCase{"UnknownKeyEscaped", kGood + "k\xff\n", "line 3: unknown key \"k\\xff\""}),
    [](const auto& info) { return info.param.name; });

// Values differ from the defaults where there is one: port 8884, not 8883, and plain text allowed.
// The keepalive, 5, is the shortest accepted.
TEST(Configuration, ReadsEveryValue) {
    const ReadConfiguration read = ParseConfiguration(
        "broker mqtts://[2001:db8::1]:8884\nsite s_1\nusername op\npassword-file /pw\nca-file /ca\n"
        "certificate-file /c\nkey-file /k\nkeepalive 5\nallow-plain-text yes\n",
        kFile);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(read.configuration) << read.problem;
    const Configuration& c = *read.configuration;
    // The host is kept without the brackets it has in the file.
    EXPECT_EQ(c.broker, (Broker{true, "2001:db8::1", 8884}));
    EXPECT_EQ(c.site, "s_1");
    EXPECT_EQ(c.username, "op");
    EXPECT_EQ(c.passwordFile, std::filesystem::path("/pw"));
    EXPECT_EQ(c.caFile, std::filesystem::path("/ca"));
    EXPECT_EQ(c.certificateFile, std::filesystem::path("/c"));
    EXPECT_EQ(c.keyFile, std::filesystem::path("/k"));
    EXPECT_EQ(c.keepalive, 5);
    EXPECT_TRUE(c.allowPlainText);
    // What the writer makes must read back equal in every member that Configuration compares. For
    // this address it has to restore the brackets, which set the host apart from port 8884.
    const ReadConfiguration again = ParseConfiguration(FormatConfiguration(c), kFile);
    ASSERT_TRUE(again.configuration) << again.problem;
    EXPECT_EQ(*again.configuration, c);
}

// Where a site's monitoring starts without an acknowledgement: each value,
// the default, and a value it does not know (named with its line).
struct PublishFromCase {
    std::string name;
    std::string lines;  // after kGood
    // nullopt stands for a refusal, and the test then expects problem instead.
    std::optional<PublishFrom> publishFrom;
    std::string problem;  // when refused
};

class PublishFromKey : public ::testing::TestWithParam<PublishFromCase> {};

TEST_P(PublishFromKey, ReadsItsValueOrSaysWhyNot) {
    const PublishFromCase& c = GetParam();
    const ReadConfiguration read = ParseConfiguration(kGood + c.lines, kFile);
    if (!c.publishFrom) {
        EXPECT_FALSE(read.configuration.has_value());
        EXPECT_EQ(read.problem, std::string(kFile) + ": " + c.problem);
        return;
    }
    ASSERT_TRUE(read.configuration) << read.problem;
    EXPECT_EQ(read.configuration->publishFrom, *c.publishFrom);
    // Done for the default too: whether or not the writer spells out the key, kFirst has to come
    // back as kFirst.
    const ReadConfiguration again = ParseConfiguration(FormatConfiguration(*read.configuration), kFile);
    ASSERT_TRUE(again.configuration) << again.problem;
    EXPECT_EQ(again.configuration->publishFrom, *c.publishFrom) << "written and read again";
}

INSTANTIATE_TEST_SUITE_P(
    Values, PublishFromKey,
    ::testing::Values(
        PublishFromCase{"Default", "", PublishFrom::kFirst, ""},
        PublishFromCase{"First", "publish-from first\n", PublishFrom::kFirst, ""},
        PublishFromCase{"Now", "publish-from now\n", PublishFrom::kNow, ""},
        PublishFromCase{"Unknown", "publish-from today\n", std::nullopt, "line 3: publish-from must be first or now"},
        PublishFromCase{"OtherCase", "publish-from Now\n", std::nullopt, "line 3: publish-from must be first or now"},
        PublishFromCase{"Empty", "publish-from\n", std::nullopt, "line 3: publish-from needs a value"},
        PublishFromCase{"Twice", "publish-from now\npublish-from first\n", std::nullopt,
                        "line 4: publish-from is given again (first on line 3)"}),
    [](const auto& info) { return info.param.name; });

// With only the required lines, plain text is off, so a plain broker beyond loopback needs its own
// line to be accepted, and no CA file is made up.
TEST(Configuration, DefaultsTheKeepaliveAndRefusesPlainText) {
    const ReadConfiguration read = ParseConfiguration(kGood, kFile);
    ASSERT_TRUE(read.configuration);
    EXPECT_EQ(read.configuration->keepalive, kDefaultKeepalive);
    EXPECT_FALSE(read.configuration->allowPlainText);
    EXPECT_FALSE(read.configuration->caFile.has_value());
}

struct BrokerCase {
    std::string text;
    // The first member is true for mqtts and false for mqtt; nullopt is an address that
    // ParseBroker refuses.
    std::optional<Broker> broker;
};

class BrokerAddress : public ::testing::TestWithParam<BrokerCase> {};

TEST_P(BrokerAddress, ReadsAsItsSchemeHostAndPort) { EXPECT_EQ(ParseBroker(GetParam().text), GetParam().broker); }

// Without a port, mqtts gets 8883 and mqtt 1883. A colon with nothing after it is refused and does
// not fall back to these, and "12a" is refused whole, not read as 12. Brackets must be closed,
// hold an IPv6 address and be followed by a port or the end. A user name in the address is
// refused, as is a scheme in capitals.
INSTANTIATE_TEST_SUITE_P(
    Addresses, BrokerAddress,
    ::testing::Values(BrokerCase{"mqtts://b.example:8883", Broker{true, "b.example", 8883}},
                      BrokerCase{"mqtt://10.1.2.3:1884", Broker{false, "10.1.2.3", 1884}},
                      BrokerCase{"mqtts://b.example", Broker{true, "b.example", 8883}},
                      BrokerCase{"mqtt://b.example", Broker{false, "b.example", 1883}},
                      BrokerCase{"mqtts://[::1]:9", Broker{true, "::1", 9}},
                      BrokerCase{"mqtts://[::1]", Broker{true, "::1", 8883}}, BrokerCase{"mqtts://", std::nullopt},
                      BrokerCase{"mqtts://b:", std::nullopt}, BrokerCase{"mqtts://b:0", std::nullopt},
                      BrokerCase{"mqtts://b:12a", std::nullopt}, BrokerCase{"mqtts://[::1", std::nullopt},
                      BrokerCase{"mqtts://[nothost]:1", std::nullopt}, BrokerCase{"mqtts://[::1]x", std::nullopt},
                      BrokerCase{"mqtts://user@b:1", std::nullopt}, BrokerCase{"MQTTS://b:1", std::nullopt},
                      BrokerCase{"b.example:8883", std::nullopt}));

TEST(Loopback, IsTheLoopbackNetworkOnly) {
    for (const char* host : {"127.0.0.1", "127.255.0.9", "localhost", "LOCALHOST", "::1"})
        EXPECT_TRUE(IsLoopback(host)) << host;
    for (const char* host :
         {"128.0.0.1", "10.0.0.1", "localhost.example", "::2", "0.0.0.0", "::", "127.0.0.1.nip.io"}) {
        EXPECT_FALSE(IsLoopback(host)) << host;
    }
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name into it.
        char folder[] = "/tmp/kestrane-monitoring-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path Write(const std::string& name, const std::string& text, std::filesystem::perms perms) {
        const auto file = folder_ / name;
        std::ofstream(file, std::ios::binary) << text;
        // Set after the text is written, so that a case can ask for a file its owner may only
        // read.
        std::filesystem::permissions(file, perms);
        return file;
    }
    std::filesystem::path folder_;
};

using std::filesystem::perms;

// One line ending goes, "\n" or "\r\n"; spaces at either end belong to the password and stay.
TEST_F(Files, PasswordLosesOnlyItsTrailingNewline) {
    for (const auto& [text, password] :
         std::vector<std::pair<std::string, std::string>>{{"s3cret\n", "s3cret"},
                                                          {"s3cret", "s3cret"},
                                                          {"s3cret\r\n", "s3cret"},
                                                          {" spaced out \n", " spaced out "}}) {
        // The owner keeps write permission because each turn writes the same file again, which a
        // read-only one would prevent for an ordinary user.
        const ReadPassword read = LoadPassword(Write("pw", text, perms::owner_read | perms::owner_write));
        EXPECT_EQ(read.password, password);
        EXPECT_EQ(read.problem, "");
    }
}

TEST_F(Files, PasswordFileIsRefusedWithoutSayingThePassword) {
    const std::string secret = "do-not-show-me";
    struct Refused {
        std::filesystem::path file;
        // A part of the expected problem, not the whole of it.
        std::string why;
    };
    // The first two differ from a good file only in their mode. The file holding just a newline
    // counts as empty, since nothing is left once the line ending is gone. The last two are no
    // password files at all: a folder and a name that does not exist.
    const std::vector<Refused> cases = {
        {Write("group", secret, perms::owner_read | perms::group_read), "group or others can read it"},
        {Write("others", secret, perms::owner_read | perms::others_read), "group or others can read it"},
        {Write("empty", "\n", perms::owner_read), "is empty"},
        {Write("lines", secret + "\nsecond\n", perms::owner_read), "more than one line"},
        {folder_, "is not a regular file"},
        {folder_ / "absent", "cannot be opened"},
    };
    for (const Refused& refused : cases) {
        const ReadPassword read = LoadPassword(refused.file);
        EXPECT_FALSE(read.password.has_value()) << refused.file;
        EXPECT_NE(read.problem.find("password-file " + refused.file.string() + ": "), std::string::npos)
            << read.problem;
        EXPECT_NE(read.problem.find(refused.why), std::string::npos) << read.problem;
        // This matters most for the files whose content is at fault or could be read anyway: the
        // reason must not quote what was found there.
        EXPECT_EQ(read.problem.find(secret), std::string::npos) << read.problem;
        // The problem stays on one line, even for the file of two lines.
        EXPECT_EQ(read.problem.find('\n'), std::string::npos) << read.problem;
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing. Nothing does
// here, so a reader that opened it that way would hang and not fail.
TEST_F(Files, FifoIsNotAPasswordFile) {
    const auto fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ReadPassword read = LoadPassword(fifo);  // must not wait for a writer
    EXPECT_FALSE(read.password.has_value());
    EXPECT_NE(read.problem.find("is not a regular file"), std::string::npos) << read.problem;
}

TEST_F(Files, AbsentDefaultFileIsNoConfigurationAndNoProblem) {
    // The flag says whether the file was asked for by name. With false, a missing file just means
    // that monitoring is not set up.
    const ReadConfiguration absent = LoadConfiguration(folder_ / "monitoring.conf", false);
    EXPECT_FALSE(absent.configuration.has_value());
    EXPECT_EQ(absent.problem, "");
    // Asked for by name, the same missing file is a problem, told with the system's reason.
    const ReadConfiguration named = LoadConfiguration(folder_ / "monitoring.conf", true);
    EXPECT_FALSE(named.configuration.has_value());
    EXPECT_EQ(named.problem, (folder_ / "monitoring.conf").string() + ": cannot be opened: No such file or directory");
}

TEST_F(Files, FileProblemsNameTheFile) {
    const auto file = Write("monitoring.conf", kGood + "colour red\n", perms::owner_read);
    // The flag excuses only an absent file: a default file that is there but wrong is still
    // reported.
    const ReadConfiguration read = LoadConfiguration(file, false);
    EXPECT_EQ(read.problem, file.string() + ": line 3: unknown key \"colour\"");
    const auto good = Write("good.conf", kGood, perms::owner_read);
    EXPECT_TRUE(LoadConfiguration(good, true).configuration.has_value());
}

// The password's problems are said at the line that names its file, as the
// configuration's own are.
TEST(Configuration, KeepsTheLineOfThePasswordFile) {
    // The comment line counts as well: two lines of kGood, then username on 3, the comment on 4
    // and password-file on 5.
    const ReadConfiguration named =
        ParseConfiguration(kGood + "username alpine\n# the secret\npassword-file /etc/site/pw\n", kFile);
    EXPECT_EQ(named.passwordFileLine, std::string(kFile) + ": line 5");
    // Empty when there is no such line, not a file name without a number.
    EXPECT_EQ(ParseConfiguration(kGood, kFile).passwordFileLine, "");
}

// A value of 5 kB is shown by its ends in a line of a few hundred characters.
struct LongValueCase {
    std::string name;
    std::string line;  // the configuration's first line, {LONG} standing for the value
    std::string kept;  // what of the line's words the problem still has
};

void PrintTo(const LongValueCase& c, std::ostream* os) { *os << c.name; }

class LongValue : public ::testing::TestWithParam<LongValueCase> {};

TEST_P(LongValue, IsShortenedInItsProblem) {
    // 5 + 5000 + 4 = 5009 bytes, with a beginning and an end that can be told from the middle.
    const std::string value = "/srv/" + std::string(5000, 'v') + "/end";
    std::string line = GetParam().line;
    // 6 is the length of "{LONG}" itself.
    line.replace(line.find("{LONG}"), 6, value);
    // The configuration is this one line, so it lacks a site, a broker or both. The fault in the
    // line has to be told ahead of what is missing.
    const ReadConfiguration read = ParseConfiguration(line + "\n", kFile);
    EXPECT_FALSE(read.configuration.has_value());
    // The limit covers the whole problem, with the file's name, the line number and the reason.
    EXPECT_LT(read.problem.size(), 400u) << read.problem;
    EXPECT_NE(read.problem.find(GetParam().kept), std::string::npos) << read.problem;
    EXPECT_NE(read.problem.find("bytes)"), std::string::npos) << read.problem;
    // The value's end has to survive, so cutting it off after the first characters would not pass.
    EXPECT_NE(read.problem.find("v/end"), std::string::npos) << read.problem;
}

// In UnknownKey the long text is the key, not a value, and has to be shortened just the same.
INSTANTIATE_TEST_SUITE_P(Values, LongValue,
                         ::testing::Values(LongValueCase{"Broker", "broker {LONG}", "is not mqtts://HOST:PORT"},
                                           LongValueCase{"Site", "site {LONG}", "may hold only letters"},
                                           LongValueCase{"Keepalive", "keepalive {LONG}", "is not a number"},
                                           LongValueCase{"UnknownKey", "{LONG} 1", "unknown key"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Files, APasswordFileOfALongPathIsShortenedInItsProblem) {
    // Each name has 200 characters, within the usual limit of 255 for one name, while the two
    // together pass the 400 allowed below, so the path cannot be shown whole. None of it exists,
    // so the open fails.
    const auto file = folder_ / (std::string(200, 'p') + "/" + std::string(200, 'q') + "/pw");
    const ReadPassword read = LoadPassword(file);
    EXPECT_FALSE(read.password.has_value());
    EXPECT_LT(read.problem.size(), 400u) << read.problem;
    // The end of the path is kept, as it names the file itself.
    EXPECT_NE(read.problem.find("qqq/pw: cannot be opened"), std::string::npos) << read.problem;
}

// The link's target would be accepted if read directly, so the refusal can only come from the
// link.
TEST_F(Files, ALinkIsNotFollowedEvenToAGoodConfiguration) {
    const auto good = Write("good.conf", kGood, perms::owner_read);
    const auto link = folder_ / "monitoring.conf";
    std::filesystem::create_symlink(good, link);
    // Both ways of asking, since a link in the default place must not pass for an absent file.
    for (const bool named : {false, true}) {
        const ReadConfiguration read = LoadConfiguration(link, named);
        EXPECT_FALSE(read.configuration.has_value());
        EXPECT_EQ(read.problem, link.string() + ": is not a regular file (a symbolic link)");
    }
}

TEST(DefaultFile, FollowsXdgConfigHomeThenHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may overwrite or free the text that getenv pointed to.
    // After that savedConfig only tells whether the variable was set.
    const std::string keptConfig = savedConfig ? savedConfig : "";
    const std::string keptHome = std::getenv("HOME") ? std::getenv("HOME") : "/";
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(DefaultConfigurationFile(), std::filesystem::path("/xdg/config/kestrane/monitoring.conf"));
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    // HOME is set while the other variable is still a relative path, so the result shows that this
    // path was passed over and not joined to anything.
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(DefaultConfigurationFile(), std::filesystem::path("/home/op/.config/kestrane/monitoring.conf"));
    // An unset variable has to lead to the same place as an ignored one.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultConfigurationFile(), std::filesystem::path("/home/op/.config/kestrane/monitoring.conf"));
    // If it was not set at the start, the unsetenv above has already restored that. The checks are
    // EXPECTs, so a failed one does not skip these two lines and leave later tests with a changed
    // environment.
    if (savedConfig) setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    setenv("HOME", keptHome.c_str(), 1);
}

TEST(MonitoringOption, TakesAnAbsolutePathOnly) {
    // The result holds either the path or the problem. std::get throws when it holds the other
    // one, which fails the test.
    EXPECT_EQ(std::get<std::filesystem::path>(ChooseMonitoringFile("/etc/kestrane/site.conf")),
              std::filesystem::path("/etc/kestrane/site.conf"));
    EXPECT_EQ(std::get<std::string>(ChooseMonitoringFile("")), "--monitoring needs a file");
    // The newline is shown as \x0a, so the problem stays on one line whatever was typed. A
    // relative path is refused, not completed from the current folder.
    EXPECT_EQ(std::get<std::string>(ChooseMonitoringFile("site\n.conf")),
              "--monitoring needs an absolute path, not 'site\\x0a.conf': a relative one would depend on the folder "
              "the panel is started from");
}

}  // namespace
}  // namespace kestrane::monitoring
