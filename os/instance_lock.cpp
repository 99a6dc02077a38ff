#include "os/instance_lock.h"

#include <cstdint>
#include <cwctype>
#include <string_view>
#include <system_error>

namespace kestrane::os {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestShownPart = 40;

// As the system opens it; a folder that is not there yet is named as it
// will be made.
fs::path ResolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = path.lexically_normal();
    if (resolved.has_relative_path() && !resolved.has_filename()) resolved = resolved.parent_path();
#ifdef _WIN32
    std::wstring folded = resolved.native();
    for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    resolved = folded;
#endif
    return resolved;
}

// FNV-1a, 64 bits, then mixed: stable across builds and platforms.
std::uint64_t Fingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    // Mixed, so that paths that differ in one byte differ in most digits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (std::size_t i = text.size(); i-- > 0; value >>= 4) text[i] = kDigits[value & 0xf];
    return text;
}

// The path's last part, for a reader of the lock folder; the fingerprint
// alone tells locks apart.
std::string ShownPart(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    std::string shown;
    for (const char8_t c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        shown += plain ? static_cast<char>(c) : '_';
        if (shown.size() == kLongestShownPart) break;
    }
    return shown;
}

}  // namespace

std::string InstanceLockName(LockedThing thing, const fs::path& path) {
    const fs::path resolved = ResolvedPath(path);
    const std::u8string bytes = resolved.u8string();
    const std::string_view kind = thing == LockedThing::kModuleLibrary ? "library" : "emulator";
    // The kind is part of what is fingerprinted, so a folder and a file of
    // the same path never share a lock.
    const std::string fingerprinted = std::string(kind) + ":" + std::string(bytes.begin(), bytes.end());
    return "kestrane-" + std::string(kind) + "-" + Hex(Fingerprint(fingerprinted)) + "-" + ShownPart(resolved);
}

}  // namespace kestrane::os
