// What a hostile or careless hand leaves in a file's place: a link to a file
// elsewhere (the victim), a second name of it, a FIFO, a folder, a device.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace kestrane::os::testing {

enum class Planted { kSymbolicLink, kDanglingLink, kHardLink, kFifo, kFolder, kDevice };

const char* NameOf(Planted planted);
// The words a refusal uses for it.
const char* SaidOf(Planted planted);
inline void PrintTo(Planted planted, std::ostream* out) { *out << NameOf(planted); }

inline const std::string kVictimContent = "a file outside, never to be changed\n";

// Puts the thing at `at`; a link or a second name refers to `victim`, which
// is made first (a dangling link's is not). Empty when it is in place, else
// why the system gives no way to place it.
std::string Plant(Planted planted, const std::filesystem::path& at, const std::filesystem::path& victim);

// Whether the victim and the thing are as Plant left them; what differs.
std::string UnchangedSince(Planted planted, const std::filesystem::path& at, const std::filesystem::path& victim);

}  // namespace kestrane::os::testing
