// The site monitoring's configuration file. A file gives a configuration or
// one line naming the file and what is wrong, never both; what is accepted
// holds values in their ranges, sends no password in the clear off this
// machine, takes remote commands only from operators other than itself, and
// the file written for it reads back as the same configuration, word for
// word the same when written again.

#include <string>

#include "monitoring/configuration.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kestrane::testing::fuzz::Require;
using namespace kestrane::monitoring;

constexpr std::string_view kFile = "/etc/kestrane/monitoring.conf";

bool Printable(const std::string& text) {
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadConfiguration read = ParseConfiguration(kestrane::testing::fuzz::TextOf(data, size), kFile);
    if (!read.configuration) {
        Require(read.problem.starts_with(std::string(kFile) + ": "), "a refused file's problem names the file");
        Require(Printable(read.problem), "a refused file's problem is one line with no control characters");
        return 0;
    }
    const Configuration& c = *read.configuration;
    Require(read.problem.empty(), "an accepted file has no problem");
    Require(!c.site.empty() && c.site.find_first_of("/#+ ") == std::string::npos,
            "an accepted site is safe in a topic");
    Require(c.keepalive >= kShortestKeepalive && c.keepalive <= kLongestKeepalive, "an accepted keepalive is in range");
    Require(c.broker.port >= 1 && c.broker.port <= 65535, "an accepted port is a port");
    Require(c.broker.tls || c.allowPlainText || IsLoopback(c.broker.host),
            "plain text goes off this machine only when allowed");
    Require(c.certificateFile.has_value() == c.keyFile.has_value(), "a client certificate comes with its key");
    Require(c.commandMaxAge >= kShortestCommandMaxAge && c.commandMaxAge <= kLongestCommandMaxAge,
            "an accepted command max age is in range");
    Require(!c.remoteControl || !c.operators.empty(), "remote control is accepted only with operators");
    Require(c.operators.size() <= 32, "at most 32 operators");
    for (std::size_t i = 0; i < c.operators.size(); ++i) {
        const std::string& name = c.operators[i];
        Require(!name.empty() && name.find_first_of("+#/ \t") == std::string::npos,
                "an operator is one level of a topic, without a wildcard");
        Require(name != c.username, "the panel's own account is no operator");
        for (std::size_t j = 0; j < i; ++j) Require(c.operators[j] != name, "no operator is named twice");
    }

    const std::string written = FormatConfiguration(c);
    const ReadConfiguration reread = ParseConfiguration(written, kFile);
    Require(reread.configuration.has_value(), "the file written for an accepted configuration is accepted");
    Require(*reread.configuration == c, "the file written reads back as the same configuration");
    Require(FormatConfiguration(*reread.configuration) == written, "written again, the file is the same text");
    return 0;
}
