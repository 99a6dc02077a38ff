#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "common/escaped_text.h"
#include "station_log/record/sha256.h"

namespace kestrane::station_log::record {

std::string Sha256Hex(std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &size) != 1 || size != 32) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
    return common::HexText(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace kestrane::station_log::record
