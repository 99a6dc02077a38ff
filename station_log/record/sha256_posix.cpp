// SHA-256 from nettle: a few hundred bytes an entry need no more than a
// small, well-kept hash library, and nettle costs the panel a fraction of
// what libcrypto's providers hold once set up.
#include <nettle/sha2.h>

#include <cstdint>

#include "common/escaped_text.h"
#include "station_log/record/sha256.h"

namespace kestrane::station_log::record {

std::string Sha256Hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return common::HexText(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace kestrane::station_log::record
