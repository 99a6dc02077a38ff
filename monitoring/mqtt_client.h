// What both of Kestrane's MQTT clients (the panel's publisher and the
// remote operator's kestrane-remote) do alike with libmosquitto: TLS set up
// from the configuration, OpenSSL's reason read from libmosquitto's log,
// and MQTT v5 properties read and freed.
#pragma once

#include <optional>
#include <string>

#include "monitoring/configuration.h"

struct mosquitto;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace kestrane::monitoring {

// TLS for an mqtts:// broker: each file given is checked first as a
// regular file that can be read (TlsFileProblem: a FIFO there would block
// the client for good); without a ca-file the system's store; the broker's
// certificate verified. The problem, without a full stop, or empty.
std::string SetUpTls(mosquitto* client, const Configuration& configuration);

// The reason OpenSSL gave, from a line of libmosquitto's log ("OpenSSL
// Error[0]: error:0A000086:SSL routines::certificate verify failed"),
// shortened for a message; empty for any other line.
std::string TlsReasonOf(int level, const char* text);

// A property list freed when it goes.
struct Properties {
    mosquitto_property* list = nullptr;
    Properties() = default;
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    ~Properties();
};

// A string or binary property of a message, when it has one.
std::optional<std::string> StringProperty(const mosquitto_property* properties, int identifier);
std::optional<std::string> BinaryProperty(const mosquitto_property* properties, int identifier);

}  // namespace kestrane::monitoring
