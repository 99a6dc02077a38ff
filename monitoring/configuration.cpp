/*
 * Turns the text of a monitoring configuration file into a Configuration, or into the first
 * problem found, worded with the file's name and, where one applies, the line. LoadConfiguration
 * reads the file whole under a size limit and hands it to ParseConfiguration, which sends each
 * line through the key table and then checks the rules that span several keys. FormatConfiguration
 * writes the lines back from the same key names. The password and TLS files are only named by the
 * configuration: LoadPassword and TlsFileProblem open them separately, so parsing itself touches
 * no file.
 */
#include "monitoring/configuration.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "common/escaped_text.h"
#include "common/key_value_lines.h"
#include "common/numbers.h"
#include "os/safe_file.h"
#include "os/user_folders.h"

namespace kestrane::monitoring {
namespace {

using common::ShownValue;

// Both file limits are in bytes, and a larger file is refused whole, not cut short.
constexpr std::size_t kLargestFile = 64 * 1024;
constexpr std::size_t kLargestPassword = 4096;
constexpr std::size_t kLongestSite = 64;
constexpr std::size_t kMostOperators = 32;

constexpr std::string_view kBroker = "broker";
constexpr std::string_view kSite = "site";
constexpr std::string_view kUsername = "username";
constexpr std::string_view kPasswordFile = "password-file";
constexpr std::string_view kCaFile = "ca-file";
constexpr std::string_view kCertificateFile = "certificate-file";
constexpr std::string_view kKeyFile = "key-file";
constexpr std::string_view kKeepalive = "keepalive";
constexpr std::string_view kAllowPlainText = "allow-plain-text";
constexpr std::string_view kPublishFrom = "publish-from";
constexpr std::string_view kRemoteControl = "remote-control";
constexpr std::string_view kOperators = "operators";
constexpr std::string_view kCommandMaxAge = "command-max-age";

// A tab passes because it is one of the blanks between key and value. The cast matters where char
// is signed: bytes of UTF-8 text from 0x80 up would otherwise be negative and count as below 0x20.
bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return (code < 0x20 && c != '\t') || code == 0x7f;
    });
}

// At most five digits, as no port or keepalive needs more.
std::optional<int> Decimal(std::string_view text, int lowest, int highest) {
    // Five characters give at most 99999, so the cast to int cannot overflow. The length is tested
    // before the value, so 000030 is refused although it equals 30.
    const auto number = text.size() <= 5 ? common::ParseDecimal(text) : std::nullopt;
    if (!number) return std::nullopt;
    const int value = static_cast<int>(*number);
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// Looks at the characters only and resolves nothing; a dotted IPv4 address passes as well. A colon
// is not allowed, which is what lets BrokerText take a colon in the host as the sign of an IPv6
// address.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// The message in the site entry of Keys spells the limit out as 64, so a change to kLongestSite
// has to be made there too.
bool IsSite(std::string_view site) {
    if (site.empty() || site.size() > kLongestSite) return false;
    return std::all_of(site.begin(), site.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// A broker account's name as one level of a topic: UTF-8, no wildcard, no
// level separator (control characters are refused with the line).
bool IsTopicLevel(std::string_view name) {
    return !name.empty() && name.find_first_of("+#/") == std::string_view::npos && common::ValidUtf8(name) == name;
}

// The names of an operators line, separated by blanks; the problem, or empty.
std::string ReadOperators(std::string_view value, std::vector<std::string>& into) {
    // Names gather here and move to the caller's vector only once the whole line is good, so a
    // problem leaves the configuration's operators as they were.
    std::vector<std::string> names;
    while (!value.empty()) {
        const auto end = value.find_first_of(" \t");
        const std::string_view name = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
        // Two blanks in a row, or one at the end, give an empty piece, which is skipped: "anna
        // ben" yields "anna", then nothing, then "ben".
        if (name.empty()) continue;
        if (!IsTopicLevel(name))
            return "operator \"" + ShownValue(name) + "\" is not a broker account's name (no +, # or /)";
        if (std::find(names.begin(), names.end(), name) != names.end())
            return "operator \"" + ShownValue(name) + "\" is named twice";
        names.emplace_back(name);
    }
    // Repeated names were refused above, so this counts distinct operators: 32 pass and 33 do not.
    if (names.size() > kMostOperators) return "operators names more than " + std::to_string(kMostOperators);
    into = std::move(names);
    return {};
}

// What one key's value does to the configuration; the problem, or empty.
using Apply = std::function<std::string(std::string_view value, Configuration& configuration)>;

// The value must not be empty, since front() on an empty view is undefined; ParseConfiguration
// refuses a key without a value before it gets here.
std::string AbsolutePath(std::string_view value, std::optional<std::filesystem::path>& into) {
    if (value.front() != '/') return "\"" + ShownValue(value) + "\" is not an absolute path";
    into = std::filesystem::path(std::string(value));
    return {};
}

// Built once, at the first call. Its keys view the constants above, which live as long as the
// program, so ParseConfiguration can keep them in its own map. A new key needs an entry here and a
// line in FormatConfiguration, or it is lost when a configuration is written and read back.
const std::map<std::string_view, Apply>& Keys() {
    static const std::map<std::string_view, Apply> keys = {
        {kBroker,
         [](std::string_view value, Configuration& c) -> std::string {
             const auto broker = ParseBroker(value);
             if (!broker) return "broker \"" + ShownValue(value) + "\" is not mqtts://HOST:PORT or mqtt://HOST:PORT";
             c.broker = *broker;
             return {};
         }},
        {kSite,
         [](std::string_view value, Configuration& c) -> std::string {
             if (!IsSite(value))
                 return "site \"" + ShownValue(value) + "\" may hold only letters, digits, - and _ (at most 64)";
             c.site = value;
             return {};
         }},
        {kUsername,
         [](std::string_view value, Configuration& c) -> std::string {
             c.username = value;
             return {};
         }},
        {kPasswordFile, [](std::string_view value, Configuration& c) { return AbsolutePath(value, c.passwordFile); }},
        {kCaFile, [](std::string_view value, Configuration& c) { return AbsolutePath(value, c.caFile); }},
        {kCertificateFile,
         [](std::string_view value, Configuration& c) { return AbsolutePath(value, c.certificateFile); }},
        {kKeyFile, [](std::string_view value, Configuration& c) { return AbsolutePath(value, c.keyFile); }},
        {kKeepalive,
         [](std::string_view value, Configuration& c) -> std::string {
             const auto seconds = Decimal(value, kShortestKeepalive, kLongestKeepalive);
             // The range is written out in this text, unlike the one for command-max-age, so it
             // must follow kShortestKeepalive and kLongestKeepalive by hand.
             if (!seconds) return "keepalive \"" + ShownValue(value) + "\" is not a number of seconds from 5 to 3600";
             c.keepalive = *seconds;
             return {};
         }},
        {kAllowPlainText,
         [](std::string_view value, Configuration& c) -> std::string {
             if (value != "yes" && value != "no") return "allow-plain-text must be yes or no";
             c.allowPlainText = value == "yes";
             return {};
         }},
        {kPublishFrom,
         [](std::string_view value, Configuration& c) -> std::string {
             if (value != "first" && value != "now") return "publish-from must be first or now";
             c.publishFrom = value == "now" ? PublishFrom::kNow : PublishFrom::kFirst;
             return {};
         }},
        {kRemoteControl,
         [](std::string_view value, Configuration& c) -> std::string {
             if (value != "yes" && value != "no") return "remote-control must be yes or no";
             c.remoteControl = value == "yes";
             return {};
         }},
        {kOperators, [](std::string_view value, Configuration& c) { return ReadOperators(value, c.operators); }},
        {kCommandMaxAge,
         [](std::string_view value, Configuration& c) -> std::string {
             const auto seconds = Decimal(value, kShortestCommandMaxAge, kLongestCommandMaxAge);
             if (!seconds) {
                 return "command-max-age \"" + ShownValue(value) + "\" is not a number of seconds from " +
                        std::to_string(kShortestCommandMaxAge) + " to " + std::to_string(kLongestCommandMaxAge);
             }
             c.commandMaxAge = *seconds;
             return {};
         }},
    };
    return keys;
}

std::string LinePlace(std::string_view fileName, int line) {
    return ShownValue(fileName) + ": line " + std::to_string(line);
}

std::string AtLine(std::string_view fileName, int line, const std::string& what) {
    return LinePlace(fileName, line) + ": " + what;
}

// The rules between keys, once every line is read; the problem or empty.
std::string CheckTogether(const Configuration& c, const std::map<std::string_view, int>& lines,
                          std::string_view fileName) {
    // Dereferences the find without a test, so it may be asked only for a key that was given. Each
    // rule below keeps to that: it fires on a value that differs from the default, and only a line
    // of the file can have set it.
    const auto lineOf = [&lines](std::string_view key) { return lines.find(key)->second; };
    if (!lines.contains(kBroker)) return ShownValue(fileName) + ": no broker line (broker mqtts://HOST:PORT)";
    if (!lines.contains(kSite)) return ShownValue(fileName) + ": no site line (site NAME)";
    if (!c.broker.tls && !c.allowPlainText && !IsLoopback(c.broker.host)) {
        return AtLine(fileName, lineOf(kBroker),
                      "plain mqtt:// to " + ShownValue(c.broker.host) +
                          ", not a loopback address, would send the password in the clear: use mqtts://, "
                          "or add \"allow-plain-text yes\"");
    }
    // True when exactly one of the two is set; both or neither is fine. The problem then points at
    // the line of the one that was given.
    if (c.certificateFile.has_value() != c.keyFile.has_value()) {
        const std::string_view given = c.certificateFile ? kCertificateFile : kKeyFile;
        return AtLine(fileName, lineOf(given),
                      "certificate-file and key-file go together; only " + std::string(given) + " is given");
    }
    // An empty username means there was no username line, as a key without a value is refused
    // while parsing.
    if (c.passwordFile && c.username.empty())
        return AtLine(fileName, lineOf(kPasswordFile), "password-file needs a username line");
    // The reverse is accepted: operators may be listed while remote-control is no, and
    // RemoteControlConfigured then stays false.
    if (c.remoteControl && c.operators.empty())
        return AtLine(fileName, lineOf(kRemoteControl), "remote-control yes needs operators");
    // The panel's own account never commands it: its probe writes under another name.
    if (!c.username.empty() && std::find(c.operators.begin(), c.operators.end(), c.username) != c.operators.end()) {
        return AtLine(fileName, lineOf(kOperators),
                      "operator \"" + ShownValue(c.username) + "\" is the panel's own username");
    }
    return {};
}

}  // namespace

std::optional<Broker> ParseBroker(std::string_view text) {
    Broker broker;
    if (text.starts_with("mqtts://")) {
        text.remove_prefix(8);
    } else if (text.starts_with("mqtt://")) {
        broker.tls = false;
        text.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    std::string_view rest;
    if (text.starts_with("[")) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets are dropped, as inet_pton takes the bare address. "[]" leaves an empty
        // host, which inet_pton refuses.
        broker.host = text.substr(1, close - 1);
        in6_addr address{};
        if (inet_pton(AF_INET6, broker.host.c_str(), &address) != 1) return std::nullopt;
        rest = text.substr(close + 1);
    } else {
        const auto colon = text.find(':');
        broker.host = text.substr(0, colon);
        if (!IsHostName(broker.host)) return std::nullopt;
        if (colon != std::string_view::npos) rest = text.substr(colon);
    }
    std::string_view port;
    if (!rest.empty()) {
        // Refuses text after the closing bracket that does not start with a colon, and a colon
        // with nothing after it. An empty port below therefore means that no colon was written,
        // and only then does the default apply.
        if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
        port = rest.substr(1);
    }
    if (port.empty()) {
        broker.port = broker.tls ? 8883 : 1883;
    } else {
        const auto number = Decimal(port, 1, 65535);
        if (!number) return std::nullopt;
        broker.port = *number;
    }
    return broker;
}

// Judges the text alone and looks no name up: a name other than localhost is not loopback, even if
// it resolves to such an address.
bool IsLoopback(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    if (lower == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, lower.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, lower.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Stops at the first problem and then returns no configuration, so a half-filled one never reaches
// the caller. The order within a line matters: control characters, unknown key, repeated key,
// missing value, then the key's own rule.
ReadConfiguration ParseConfiguration(std::string_view text, std::string_view fileName) {
    Configuration configuration;
    // Also the record of which keys were given at all, which CheckTogether needs because a default
    // value in the configuration looks the same as one that was written.
    std::map<std::string_view, int> lines;  // each key's line
    for (const common::KeyValueLine& line : common::KeyValueLines(text, {.blanks = " \t", .comments = true})) {
        const int number = static_cast<int>(line.number);
        if (HasControl(line.text))
            return {std::nullopt, AtLine(fileName, number, "the line holds a control character")};
        const std::string_view key = line.key;
        const std::string_view value = line.value;
        const auto known = Keys().find(key);
        if (known == Keys().end())
            return {std::nullopt, AtLine(fileName, number, "unknown key \"" + ShownValue(key) + "\"")};
        if (const auto first = lines.find(known->first); first != lines.end()) {
            return {std::nullopt,
                    AtLine(fileName, number,
                           std::string(key) + " is given again (first on line " + std::to_string(first->second) + ")")};
        }
        // Has to come before the table's function is called: AbsolutePath reads the first
        // character of the value without checking that there is one.
        if (value.empty()) return {std::nullopt, AtLine(fileName, number, std::string(key) + " needs a value")};
        if (std::string problem = known->second(value, configuration); !problem.empty()) {
            return {std::nullopt, AtLine(fileName, number, problem)};
        }
        lines.emplace(known->first, number);
    }
    // Runs after the loop because these rules must not depend on the order of lines:
    // allow-plain-text may stand below the broker line it permits.
    if (std::string problem = CheckTogether(configuration, lines, fileName); !problem.empty())
        return {std::nullopt, problem};
    const auto passwordFile = lines.find(kPasswordFile);
    return {configuration, {}, passwordFile == lines.end() ? std::string() : LinePlace(fileName, passwordFile->second)};
}

std::string BrokerText(const Broker& broker) {
    // Only an IPv6 host holds a colon, and without brackets ParseBroker would take its first colon
    // as the start of the port. Host "::1" with port 8883 is written as "[::1]:8883".
    const std::string host = broker.host.find(':') == std::string::npos ? broker.host : "[" + broker.host + "]";
    return (broker.tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(broker.port);
}

// ParseConfiguration already refuses remote-control yes without operators; testing both here also
// covers a Configuration that was filled in some other way.
bool RemoteControlConfigured(const Configuration& configuration) {
    return configuration.remoteControl && !configuration.operators.empty();
}

// Keys with a default are written even when they hold it, and the port is always spelled out. Keys
// that are unset are left out instead, because a key with no value would be refused when the text
// is read back.
std::string FormatConfiguration(const Configuration& c) {
    std::string text = std::string(kBroker) + " " + BrokerText(c.broker) + "\n";
    text += std::string(kSite) + " " + c.site + "\n";
    if (!c.username.empty()) text += std::string(kUsername) + " " + c.username + "\n";
    const auto path = [&text](std::string_view key, const std::optional<std::filesystem::path>& file) {
        if (file) text += std::string(key) + " " + file->string() + "\n";
    };
    path(kPasswordFile, c.passwordFile);
    path(kCaFile, c.caFile);
    path(kCertificateFile, c.certificateFile);
    path(kKeyFile, c.keyFile);
    text += std::string(kKeepalive) + " " + std::to_string(c.keepalive) + "\n";
    text += std::string(kAllowPlainText) + (c.allowPlainText ? " yes\n" : " no\n");
    text += std::string(kPublishFrom) + (c.publishFrom == PublishFrom::kNow ? " now\n" : " first\n");
    text += std::string(kRemoteControl) + (c.remoteControl ? " yes\n" : " no\n");
    if (!c.operators.empty()) {
        text += kOperators;
        // Joining with a blank is reversible, since ReadOperators splits at blanks and so no name
        // it accepted contains one.
        for (const std::string& name : c.operators) text += " " + name;
        text += "\n";
    }
    text += std::string(kCommandMaxAge) + " " + std::to_string(c.commandMaxAge) + "\n";
    return text;
}

std::optional<std::filesystem::path> DefaultConfigurationFile() {
    const os::UserFolder configuration = os::UserConfigurationFolder();
    if (configuration.path.empty()) return std::nullopt;
    return configuration.path / "kestrane" / "monitoring.conf";
}

namespace {

// A small file, whole: a regular file of one name, no link followed, nothing
// waited on. Its permissions when it is read, or the problem after `name: `.
struct SmallFile {
    // Set only when the whole file was read; otherwise problem says why, and missing singles out a
    // file that is not there.
    std::optional<std::string> text;
    std::uint32_t permissions = 0;
    std::string problem;
    bool missing = false;
};

SmallFile ReadSmallFile(const std::filesystem::path& file, std::size_t largest) {
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (!opened.IsOpen()) {
        if (opened.Problem() == os::OpenProblem::kNotRegular) {
            return {std::nullopt, 0, "is not a regular file (" + os::KindName(opened.RefusedKind()) + ")"};
        }
        return {std::nullopt, 0, "cannot be opened: " + opened.Failure(),
                opened.Problem() == os::OpenProblem::kMissing};
    }
    // Refuses by the size known at opening, before a byte is read. The check after the read is
    // still needed for a file that grows in between.
    if (opened.SizeWhenOpened() > largest)
        return {std::nullopt, 0, "is larger than " + std::to_string(largest) + " bytes"};
    // One byte more than allowed tells a file that grew since it was opened.
    std::string text(largest + 1, '\0');
    const auto got = opened.ReadAt(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    if (!got) return {std::nullopt, 0, "cannot be read: " + os::LastFailure()};
    if (*got > largest) return {std::nullopt, 0, "is larger than " + std::to_string(largest) + " bytes"};
    // Cuts the buffer to the bytes that arrived, or the zero bytes it was filled with would become
    // part of the text.
    text.resize(*got);
    // The permissions come from the opened file, not from a second look at the path, so they
    // belong to the file whose bytes were read even if the path has since been given to another.
    return {std::move(text), opened.PermissionsWhenOpened(), {}};
}

}  // namespace

ReadConfiguration LoadConfiguration(const std::filesystem::path& file, bool named) {
    const std::string name = ShownValue(file.string());
    SmallFile read = ReadSmallFile(file, kLargestFile);
    // Returns neither a configuration nor a problem, which callers must tell apart from a failure.
    // With named set, the same absence falls through to the next line and is reported.
    if (read.missing && !named) return {};
    if (!read.text) return {std::nullopt, name + ": " + read.problem};
    // Passes the raw path, not name: ParseConfiguration puts it through ShownValue itself, and an
    // already escaped name would be escaped twice.
    return ParseConfiguration(*read.text, file.string());
}

ReadPassword LoadPassword(const std::filesystem::path& file) {
    const std::string name = "password-file " + ShownValue(file.string());
    SmallFile read = ReadSmallFile(file, kLargestPassword);
    if (!read.text) return {std::nullopt, name + ": " + read.problem};
    // 0044 is the read bit of group (0040) and of others (0004). Mode 0640 leaves 0040 and is
    // refused; 0600 leaves 0 and passes.
    if ((read.permissions & 0044) != 0)
        return {std::nullopt, name + ": group or others can read it; make it private (chmod 600)"};
    std::optional<std::string>& text = read.text;
    // The order removes one line ending of either kind: "\n" first, then the "\r" before it. Only
    // one goes, so "abc\n\n" keeps a newline and is refused below; blanks at the end stay part of
    // the password.
    if (text->ends_with('\n')) text->pop_back();
    if (text->ends_with('\r')) text->pop_back();
    if (text->empty()) return {std::nullopt, name + ": is empty"};
    // The length 3 is given because a view made from the literal alone would end at the zero byte
    // and never look for it.
    if (text->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
        return {std::nullopt, name + ": holds more than the password (more than one line)"};
    }
    return {std::move(text), {}};
}

// Opens the file only to learn whether that works and reads nothing, so an empty result says
// nothing about the contents. The key is passed in just to word the problem.
std::string TlsFileProblem(std::string_view key, const std::filesystem::path& file) {
    const os::File opened = os::File::Open(file, os::OpenMode::kRead);
    if (opened.IsOpen()) return {};
    const std::string why = opened.Problem() == os::OpenProblem::kNotRegular
                                ? "it is not a regular file (" + os::KindName(opened.RefusedKind()) + ")"
                                : opened.Failure();
    return std::string(key) + " " + ShownValue(file.string()) + " cannot be read: " + why;
}

}  // namespace kestrane::monitoring
