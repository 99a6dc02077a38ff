#pragma once

// What differs between POSIX (posix_library_files.cpp) and Windows
// (win32_library_files.cpp) in finding, loading and reading the module's
// host library.

#include <filesystem>
#include <string>

namespace kestrane::usb::binding {

// AVR309.dll, or libAVR309.so.
extern const char* const kLibraryFileName;

// Empty when it cannot be told.
std::filesystem::path ExecutableFolder();

struct OpenedLibrary {
    void* handle = nullptr;  // null when it could not be loaded
    std::string path;        // the full path of the file loaded
};

// Loads exactly this file; on failure says why in reason.
OpenedLibrary OpenLibraryFile(const std::filesystem::path& file, std::string& reason);

// Finds the library by its file name: beside the program, then in the
// system's folders, never in the current directory; throws
// ModuleLibraryError naming the places searched.
OpenedLibrary OpenLibraryBySearch();

// What to do about a library that lacks entries the panel binds, to follow
// the refusal's words, its separator first; decorated: it has them under
// decorated names.
std::string MissingEntriesNextStep(bool decorated);

// Null when the library lacks the entry.
void* LookupEntry(void* handle, const char* entry);

void CloseLibrary(void* handle);

}  // namespace kestrane::usb::binding
