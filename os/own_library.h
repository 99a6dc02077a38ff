// A library of the program's own, loaded at run time by absolute path (POSIX).
// Loading runs the file's initialisers with the program's rights, so the file
// is checked before it is mapped: a regular file of one name (no link
// followed), owned by root or the user, and not writable by other users.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrane::os {

// The folder of the running program's own file (/proc/self/exe); empty when
// it cannot be told.
std::filesystem::path ProgramFolder();

// Why the file may not be loaded ("is writable by other users", ...), or
// nullopt when it may.
std::optional<std::string> WhyNotLoadable(const std::filesystem::path& file);

struct OpenedOwnLibrary {
    void* handle = nullptr;  // null when it was not loaded
    std::string problem;     // why, when it was not
};

// Checks the file, then loads exactly it (all its symbols bound now, none
// made visible to other libraries). It stays loaded until the program ends.
OpenedOwnLibrary OpenOwnLibrary(const std::filesystem::path& file);

// Null when the library has no such entry.
void* OwnLibraryEntry(void* handle, const char* name);

}  // namespace kestrane::os
