// Brokers that do what a real one never does, each said in one clear line,
// once over the tries, the panel going on: one that takes the connection and
// never answers it, and one that answers with a valid CONNACK and then sends
// what is not MQTT (a web server's answer, noise).

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/monitoring/broker_support.h"
#include "tests/monitoring/fake_broker.h"

namespace kestrane::monitoring::testing {
namespace {

struct Oddity {
    std::string name;
    FakeBroker::Manner manner;
    std::string bytes;  // after the CONNACK
    bool tls;
    std::string said;  // a regular expression of the one line; {ADDRESS} for the fake's
};

void PrintTo(const Oddity& c, std::ostream* os) { *os << c.name; }

class OddBrokerTest : public BrokerTest, public ::testing::WithParamInterface<Oddity> {};

TEST_P(OddBrokerTest, IsSaidOnceInOneLineOverTheTries) {
    const Oddity& oddity = GetParam();
    FakeBroker fake(oddity.manner, oddity.bytes);
    Configuration configuration = TlsConfiguration();  // keepalive 5
    configuration.broker = {oddity.tls, "127.0.0.1", fake.Port()};
    Publisher publisher(Options(configuration));
    // A third try begins only once the second has ended: a guard, not a measurement.
    for (int i = 0; i < 800 && fake.Connections() < 3; ++i) {
        publisher.StateChanged(PanelState{});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(fake.Connections(), 3);
    publisher.Stop();
    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    std::string said = oddity.said;
    const std::string address =
        std::string(oddity.tls ? "mqtts" : "mqtt") + "://127\\.0\\.0\\.1:" + std::to_string(fake.Port());
    said.replace(said.find("{ADDRESS}"), 9, address);
    EXPECT_TRUE(std::regex_search(problems[0], std::regex(said))) << problems[0];
    EXPECT_EQ(problems[0].find('\n'), std::string::npos);
}

const std::string kNoAnswer =
    "^monitoring: the broker {ADDRESS} accepted the connection but did not answer it within 5 s: check that this "
    "port is the broker's MQTT listener \\(mqtts:// for a TLS one, mqtt:// for a plain one\\) and that the broker "
    "is running well; trying again later$";
const std::string kNotMqtt =
    "^monitoring: the broker {ADDRESS} sent something that is not MQTT, and the connection was dropped for the "
    "protocol error: check that this host and port are an MQTT broker's; trying again later$";

// What a web server on the port says to bytes it does not understand.
const std::string kWebAnswer =
    "HTTP/1.1 400 Bad Request\r\nServer: nginx\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
    "<html>\r\n<head><title>400 Bad Request</title></head>\r\n<body>\r\n<center><h1>400 Bad Request</h1></center>"
    "\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n<!-- a padding to disable MSIE and Chrome friendly "
    "error page -->\r\n<!-- a padding to disable MSIE and Chrome friendly error page -->\r\n";

INSTANTIATE_TEST_SUITE_P(Oddities, OddBrokerTest,
                         ::testing::Values(Oddity{"SilentPlain", FakeBroker::Manner::kSilent, "", false, kNoAnswer},
                                           Oddity{"SilentTls", FakeBroker::Manner::kSilent, "", true, kNoAnswer},
                                           Oddity{"ConnackThenAWebServersAnswer", FakeBroker::Manner::kConnackThenBytes,
                                                  kWebAnswer, false, kNotMqtt},
                                           Oddity{"ConnackThenNoise", FakeBroker::Manner::kConnackThenBytes,
                                                  std::string("\xff\x01\x00", 3), false, kNotMqtt}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrane::monitoring::testing
