// The site monitoring's configuration file: where it is, what its lines say,
// and the broker's password read from the file it names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::monitoring {

inline constexpr int kDefaultKeepalive = 30;
inline constexpr int kShortestKeepalive = 5;
inline constexpr int kLongestKeepalive = 3600;
// How old a remote command may be, in seconds, by its expiry or its "sent" time.
inline constexpr int kDefaultCommandMaxAge = 10;
inline constexpr int kShortestCommandMaxAge = 1;
inline constexpr int kLongestCommandMaxAge = 300;

struct Broker {
    bool tls = true;   // mqtts://
    std::string host;  // a name or an address; an IPv6 address without its brackets
    int port = 0;
    friend bool operator==(const Broker&, const Broker&) = default;
};

// Where a site's monitoring starts when the broker has acknowledged nothing
// yet: the log's first entry, or after its last at the first connection.
enum class PublishFrom { kFirst, kNow };

struct Configuration {
    Broker broker;
    std::string site;  // letters, digits, '-' and '_': safe in a topic
    std::string username;
    std::optional<std::filesystem::path> passwordFile;
    std::optional<std::filesystem::path> caFile;  // none: the system's certificate authorities
    std::optional<std::filesystem::path> certificateFile;
    std::optional<std::filesystem::path> keyFile;
    int keepalive = kDefaultKeepalive;
    bool allowPlainText = false;
    PublishFrom publishFrom = PublishFrom::kFirst;
    // Remote operation: taken only with `remote-control yes` and at least
    // one operator (broker account names, as topic levels allow).
    bool remoteControl = false;
    std::vector<std::string> operators;
    int commandMaxAge = kDefaultCommandMaxAge;
    friend bool operator==(const Configuration&, const Configuration&) = default;
};

// A configuration, or the first problem: "<file>: line N: <what>", one line.
struct ReadConfiguration {
    std::optional<Configuration> configuration;
    std::string problem;
    // "<file>: line N" where password-file is given, for the problems of the
    // file it names; empty when none is.
    std::string passwordFileLine = {};
};

// The text of a configuration file; `fileName` only names it in problems.
ReadConfiguration ParseConfiguration(std::string_view text, std::string_view fileName);

// The text a configuration reads back from (the password-file's name, not the password).
std::string FormatConfiguration(const Configuration& configuration);

// "mqtts://host:port" or "mqtt://host:port"; the port defaults to 8883 and 1883.
std::optional<Broker> ParseBroker(std::string_view text);
// "mqtts://host:port" as the configuration would say it (IPv6 in brackets).
std::string BrokerText(const Broker& broker);
// Remote commands are taken: `remote-control yes` and operators named.
bool RemoteControlConfigured(const Configuration& configuration);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(std::string_view host);

// kestrane/monitoring.conf in the user's configuration folder ($XDG_CONFIG_HOME,
// else ~/.config); nothing when the user has none.
std::optional<std::filesystem::path> DefaultConfigurationFile();

// The file's configuration. A file that is absent gives neither a
// configuration nor a problem, unless it was named (`named`).
ReadConfiguration LoadConfiguration(const std::filesystem::path& file, bool named);

// The password, without its trailing newline, or the problem: the file
// must be a regular file that neither group nor others can read.
struct ReadPassword {
    std::optional<std::string> password;
    std::string problem;
};
ReadPassword LoadPassword(const std::filesystem::path& file);

// A TLS file (ca-file, certificate-file, key-file) is handed to the TLS
// library only as a regular file it can read: a FIFO or a device there
// would block the publisher's thread for good. The problem,
// "<key> <file> cannot be read: <why>", or empty.
std::string TlsFileProblem(std::string_view key, const std::filesystem::path& file);

}  // namespace kestrane::monitoring
