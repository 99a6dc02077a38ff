/*
 * Computes a SHA-256 digest through CNG. One provider handle, opened on first use, serves the
 * whole process, while each call feeds its own hash object and finishes it once; a failed step
 * throws, naming the CNG function.
 */
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "common/escaped_text.h"
#include "station_log/record/sha256.h"

namespace kestrane::station_log::record {
namespace {

// Warnings and errors have the top bit set and so are negative; informational codes pass.
bool Succeeded(NTSTATUS status) { return status >= 0; }

[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("CNG could not compute a SHA-256 digest (") + step + ")");
}

// Opened once: the provider is safe to share between threads.
BCRYPT_ALG_HANDLE Sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        const NTSTATUS status = BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        // A failed open is kept as null, not thrown here, so later calls fail too without trying
        // again.
        return Succeeded(status) ? opened : BCRYPT_ALG_HANDLE{};
    }();
    if (!provider) Fail("BCryptOpenAlgorithmProvider");
    return provider;
}

class Hash {
public:
    Hash() {
        // Windows 7 allocates the hash object itself when given none.
        if (!Succeeded(BCryptCreateHash(Sha256Provider(), &hash_, nullptr, 0, nullptr, 0, 0))) Fail("BCryptCreateHash");
    }
    ~Hash() { BCryptDestroyHash(hash_); }
    // A copy would destroy the same handle twice.
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    BCRYPT_HASH_HANDLE handle() const { return hash_; }

private:
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Hash hash;
    // BCryptHashData takes at most a ULONG at a time.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // 2.5 GiB goes in as parts of 1, 1 and 0.5 GiB; empty input skips the loop and still gets a
    // digest.
    while (left > 0) {
        const ULONG part = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        if (!Succeeded(BCryptHashData(hash.handle(), const_cast<PUCHAR>(data), part, 0))) Fail("BCryptHashData");
        data += part;
        left -= part;
    }
    unsigned char digest[32];
    if (!Succeeded(BCryptFinishHash(hash.handle(), digest, sizeof digest, 0))) Fail("BCryptFinishHash");
    return common::HexText(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace kestrane::station_log::record
