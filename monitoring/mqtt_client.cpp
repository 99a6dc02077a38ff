/*
 * Wraps the libmosquitto calls for TLS setup, log lines and message properties. Failures come back
 * as text or as an empty optional, and memory the library allocates is copied into a std::string
 * and freed here.
 */
#include "monitoring/mqtt_client.h"

#include <mosquitto.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/escaped_text.h"

namespace kestrane::monitoring {

std::string SetUpTls(mosquitto* client, const Configuration& c) {
    // The first file with a problem ends the setup, before the client has been given any TLS
    // setting.
    for (const auto& [key, file] : {std::pair{"ca-file", c.caFile}, std::pair{"certificate-file", c.certificateFile},
                                    std::pair{"key-file", c.keyFile}}) {
        if (!file) continue;
        if (std::string problem = TlsFileProblem(key, *file); !problem.empty()) return problem;
    }
    // Without a ca-file the system's store; libmosquitto 2.0.11 still wants
    // a folder of authorities named, so OpenSSL's own is.
    if (!c.caFile) mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    const char* systemFolder = c.caFile ? nullptr : X509_get_default_cert_dir();
    // Takes the optional by reference because the pointer it returns points into the path held by
    // the configuration; a copy would leave it dangling.
    const auto name = [](const std::optional<std::filesystem::path>& file) { return file ? file->c_str() : nullptr; };
    const int rc =
        mosquitto_tls_set(client, name(c.caFile), systemFolder, name(c.certificateFile), name(c.keyFile), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::string_view reason = mosquitto_strerror(rc);
        if (reason.ends_with('.')) reason.remove_suffix(1);
        return "the TLS files cannot be used: " + std::string(reason);
    }
    mosquitto_tls_opts_set(client, 1, nullptr, nullptr);  // verify the broker's certificate
    return {};
}

std::string TlsReasonOf(int level, const char* text) {
    static constexpr std::string_view kTls = "OpenSSL Error";
    // Null text becomes an empty line, which fails the prefix test below.
    const std::string_view line = text ? text : "";
    if (level != MOSQ_LOG_ERR || !line.starts_with(kTls)) return {};
    const auto colon = line.find(": ");
    // Cuts after the first ": ", so "OpenSSL Error[0]: error:0A000086:SSL routines::certificate
    // verify failed" gives the part from "error:" on; the later colons have no space after them. A
    // line without ": " is kept whole.
    return common::ShownValue(line.substr(colon == line.npos ? 0 : colon + 2));
}

// Takes the address of the list pointer; a list that was never filled is null, and nothing is
// freed.
Properties::~Properties() { mosquitto_property_free_all(&list); }

std::optional<std::string> StringProperty(const mosquitto_property* properties, int identifier) {
    char* value = nullptr;
    // The library hands over an allocated copy, which is ours to free; false asks for the first
    // property with this identifier.
    if (!mosquitto_property_read_string(properties, identifier, &value, false) || !value) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

std::optional<std::string> BinaryProperty(const mosquitto_property* properties, int identifier) {
    void* value = nullptr;
    std::uint16_t length = 0;
    if (!mosquitto_property_read_binary(properties, identifier, &value, &length, false)) return std::nullopt;
    // Built with the length, because binary data may contain zero bytes and has no terminator.
    std::string data(static_cast<const char*>(value), length);
    std::free(value);
    return data;
}

}  // namespace kestrane::monitoring
