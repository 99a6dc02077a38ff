// What the publisher will not do, each said in one clear line, once, the
// panel going on: a wrong password, a broker certificate from another
// authority or for another name, a broker that is not there, and, before
// anything is sent, a password file others can read, plain text to a broker
// that is not on this machine, and a TLS file that is a FIFO (refused, not
// waited on). Each through the configuration file, as the panel starts it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "monitoring/monitoring_start.h"
#include "tests/monitoring/broker_support.h"

namespace kestrane::monitoring::testing {
namespace {

struct Refusal {
    std::string name;
    // The configuration file's lines after broker and site; {CA}, {OTHER_CA},
    // {TLS_PORT} ... stand for the test broker's files and ports.
    std::string broker;
    std::string lines;
    std::string password;
    unsigned passwordMode;
    bool started;      // a publisher is started
    bool tries;        // and tries to connect again and again
    std::string said;  // a regular expression of the one line
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public BrokerTest, public ::testing::WithParamInterface<Refusal> {
protected:
    std::string Filled(std::string text) {
        const std::vector<std::pair<std::string, std::string>> fills = {
            {"{TLS_PORT}", std::to_string(broker_->TlsPort())},
            {"{ELSEWHERE_PORT}", std::to_string(broker_->ElsewherePort())},
            {"{CLOSED_PORT}", std::to_string(closedPort_)},
            {"{OTHER_CA}", broker_->OtherCaFile().string()},
            {"{CA}", broker_->CaFile().string()},
            {"{PASSWORD_FILE}", (folder_ / "password").string()},
            {"{FIFO}", (folder_ / "fifo").string()},
            {"{FOLDER}", folder_.string()}};
        for (const auto& [name, value] : fills) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }
    // Attempts on the port that the broker's log shows.
    int AttemptsOn(const std::string& port) {
        const std::string log = broker_->Log();
        int attempts = 0;
        for (auto at = log.find("on port " + port + "."); at != std::string::npos;
             at = log.find("on port " + port + ".", at + 1)) {
            ++attempts;
        }
        return attempts;
    }
    int closedPort_ = 9;  // discard: nothing listens there on a test machine
};

TEST_P(RefusalTest, IsSaidOnceInOneLineAndThePanelGoesOn) {
    const Refusal& refusal = GetParam();
    Write("password", refusal.password, refusal.passwordMode);
    const auto file =
        Write("monitoring.conf", Filled("broker " + refusal.broker + "\nsite " + kSite + "\n" + refusal.lines));
    // A FIFO, which an open to read would wait on until a writer comes.
    ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    const std::string port = refusal.broker.substr(refusal.broker.rfind(':') + 1);
    const int before = AttemptsOn(Filled(port));  // the broker's start was looked for
    PublisherOptions unused = Options(TlsConfiguration());
    auto publisher = StartMonitoring(file, logFolder_, log_.Reader(), std::move(unused.problem));
    EXPECT_EQ(publisher != nullptr, refusal.started);
    if (publisher) {
        // Tried three times (after 1 s and 2 s more), the panel telling it all the while.
        const auto waiting = [&] {
            return Problems().empty() || (refusal.tries && AttemptsOn(Filled(port)) < before + 3);
        };
        for (int i = 0; i < 100 && waiting(); ++i) {
            publisher->EntryWritten(log_.Append("operator note", "while refused"));
            publisher->StateChanged(PanelState{});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (refusal.tries) {
            EXPECT_GE(AttemptsOn(Filled(port)), before + 3);
        }
        publisher->Stop();
    }
    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_TRUE(std::regex_search(problems[0], std::regex(Filled(refusal.said)))) << problems[0];
    EXPECT_EQ(problems[0].find('\n'), std::string::npos);
    EXPECT_EQ(problems[0].find(refusal.password.substr(0, refusal.password.find('\n'))), std::string::npos);
    EXPECT_TRUE(watcher_->On(events_).empty());
}

const std::string kUser = std::string("username ") + kPanelUser + "\npassword-file {PASSWORD_FILE}\n";
const std::string kGoodPassword = std::string(kPanelPassword) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        Refusal{"WrongPassword", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "ca-file {CA}\nkeepalive 5\n",
                "not-the-password\n", 0600, true, true,
                "^monitoring: the broker mqtts://127\\.0\\.0\\.1:{TLS_PORT} refused the login of \"panel\": "
                "Connection Refused: (bad user name or password|not authorised); trying again later$"},
        Refusal{
            "CertificateFromAnotherAuthority", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "ca-file {OTHER_CA}\n",
            kGoodPassword, 0600, true, true,
            "^monitoring: the TLS connection to mqtts://127\\.0\\.0\\.1:{TLS_PORT} failed: its certificate does not "
            "verify against the certificate authority in {OTHER_CA} for the name 127\\.0\\.0\\.1 \\(.*certificate "
            "verify "
            "failed\\); trying again later$"},
        Refusal{"CertificateForAnotherName", "mqtts://127.0.0.1:{ELSEWHERE_PORT}", kUser + "ca-file {CA}\n",
                kGoodPassword, 0600, true, true,
                "^monitoring: the TLS connection to .* does not verify against the certificate authority in {CA} for "
                "the name 127\\.0\\.0\\.1 \\(.*certificate verify failed\\)"},
        Refusal{
            "CertificateNotFromTheSystemsAuthorities", "mqtts://127.0.0.1:{TLS_PORT}", kUser, kGoodPassword, 0600, true,
            true,
            "^monitoring: the TLS connection to mqtts://127\\.0\\.0\\.1:{TLS_PORT} failed: its certificate does not "
            "verify against the system's certificate authorities for the name 127\\.0\\.0\\.1 "
            "\\(.*certificate verify failed\\); trying again later$"},
        Refusal{"NoBrokerThere", "mqtts://127.0.0.1:{CLOSED_PORT}", kUser + "ca-file {CA}\n", kGoodPassword, 0600, true,
                false,
                "^monitoring: cannot reach the broker mqtts://127\\.0\\.0\\.1:{CLOSED_PORT}: (Connection refused|the "
                "connection was refused or closed); trying again later$"},
        Refusal{"PasswordFileOthersCanRead", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "ca-file {CA}\n", kGoodPassword,
                0644, false, false,
                "^monitoring: {FOLDER}/monitoring\\.conf: line 4: password-file {PASSWORD_FILE}: group or others can "
                "read it; make it private \\(chmod 600\\); nothing is published$"},
        Refusal{"PlainTextToTheNetwork", "mqtt://192.0.2.1:1883", kUser, kGoodPassword, 0600, false, false,
                "^monitoring: {FOLDER}/monitoring\\.conf: line 1: plain mqtt:// to 192\\.0\\.2\\.1, not a loopback "
                "address, would send the password in the clear: use mqtts://, or add \"allow-plain-text yes\"; "
                "nothing is published$"},
        Refusal{"UnknownKey", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "cafile {CA}\n", kGoodPassword, 0600, false,
                false,
                "^monitoring: {FOLDER}/monitoring\\.conf: line 5: unknown key \"cafile\"; nothing is published$"},
        Refusal{"CaFileMissing", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "ca-file {FOLDER}/absent.pem\n", kGoodPassword,
                0600, true, false,
                "^monitoring: ca-file {FOLDER}/absent\\.pem cannot be read: No such file or directory; nothing is "
                "published$"},
        Refusal{"CaFileIsAFifo", "mqtts://127.0.0.1:{TLS_PORT}", kUser + "ca-file {FIFO}\n", kGoodPassword, 0600, true,
                false,
                "^monitoring: ca-file {FOLDER}/fifo cannot be read: it is not a regular file \\(a FIFO\\); nothing "
                "is published$"},
        Refusal{"CertificateFileIsAFifo", "mqtts://127.0.0.1:{TLS_PORT}",
                kUser + "ca-file {CA}\ncertificate-file {FIFO}\nkey-file {CA}\n", kGoodPassword, 0600, true, false,
                "^monitoring: certificate-file {FOLDER}/fifo cannot be read: it is not a regular file \\(a FIFO\\); "
                "nothing is published$"},
        Refusal{"KeyFileIsAFifo", "mqtts://127.0.0.1:{TLS_PORT}",
                kUser + "ca-file {CA}\ncertificate-file {CA}\nkey-file {FIFO}\n", kGoodPassword, 0600, true, false,
                "^monitoring: key-file {FOLDER}/fifo cannot be read: it is not a regular file \\(a FIFO\\); nothing "
                "is published$"}),

    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::monitoring::testing
