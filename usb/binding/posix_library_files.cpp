/*
 * Finds, opens and queries the host library through dlopen() and its companions. The search by
 * name does not leave the choice of folder to the loader: it builds its own ordered list of
 * folders, filters that down to candidate files and opens them in turn until one loads. Refusals
 * and load errors gather in one list of reasons, which the final exception prints. An exact file
 * skips the search and goes straight to OpenLibraryFile(), where both ways meet.
 */
#include <dlfcn.h>
#include <glob.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/own_library.h"
#include "usb/binding/avr309_library.h"
#include "usb/binding/library_files.h"

namespace kestrane::usb::binding {
namespace {

namespace fs = std::filesystem;

std::string JoinReasons(const std::vector<std::string>& reasons) {
    std::string joined;
    for (const std::string& reason : reasons) joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}

// Compares what the paths lead to and not their text, so /lib and /usr/lib are the same folder
// where one links to the other. An empty path, or one that cannot be examined, matches nothing.
bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

bool IsRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

// dlerror() clears its message as it returns it, so it is called once and the text is copied at
// once.
std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// Asks the loader which file it mapped and resolves the links in that name. An empty result makes
// OpenLibraryFile() fall back to the path it was given.
std::string PathOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(map->l_name, error);
    return Utf8(error ? fs::path(map->l_name) : resolved);
}

// Keeps empty pieces: "/a::b" gives "/a", "" and "b". SearchCandidates() later drops the last two
// because they are not absolute.
void SplitPathList(std::string_view list, std::vector<fs::path>& folders) {
    while (true) {
        const std::size_t end = list.find_first_of(":;");
        folders.emplace_back(std::string(list.substr(0, end)));
        if (end == std::string_view::npos) return;
        list.remove_prefix(end + 1);
    }
}

// The folders named in ld.so.conf and the files it includes, in order.
void AddConfiguredFolders(const fs::path& file, std::vector<fs::path>& folders, int depth = 0) {
    std::ifstream in(file);
    std::string line;
    // The depth starts at 0, so eight nested levels are read; the limit ends the recursion when a
    // file includes itself. A file that cannot be opened adds no folders, as the first getline()
    // fails.
    while (depth < 8 && std::getline(in, line)) {
        // For "  /opt/lib  # x" the cut leaves "  /opt/lib  "; first is then 2 and the last
        // non-blank is at 9, so the trim below takes 9 - 2 + 1 = 8 characters, "/opt/lib".
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            // The line is already trimmed, so a non-blank character surely follows the blank at
            // index 7 and the search finds it.
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (!pattern.empty() && pattern.front() != '/') pattern = (file.parent_path() / pattern).string();
            glob_t matches{};
            if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                    // Recursing on the spot puts the included folders where the include line
                    // stands, which keeps the search order.
                    AddConfiguredFolders(matches.gl_pathv[i], folders, depth + 1);
                }
            }
            globfree(&matches);
        } else if (line.front() == '/') {
            folders.emplace_back(line);
        }
    }
}

// The library folder of the install the program belongs to, found from the
// program's own folder, so an install under any prefix finds its own
// libraries; and its multiarch folder. Empty when the program's folder is
// unknown.
std::vector<fs::path> InstallLibraryFolders(const fs::path& ownFolder) {
    if (ownFolder.empty()) return {};
    // Works on the text alone, without following links: from /opt/k/bin, a value of "../lib" would
    // give /opt/k/lib.
    const fs::path folder = (ownFolder / KESTRANE_LIBRARY_FOLDER_FROM_PROGRAM).lexically_normal();
    std::vector<fs::path> folders{folder};
#ifdef KESTRANE_LIBRARY_ARCHITECTURE
    // Avoids naming the architecture twice when the install's library folder already ends in it.
    if (folder.filename() != KESTRANE_LIBRARY_ARCHITECTURE) folders.push_back(folder / KESTRANE_LIBRARY_ARCHITECTURE);
#endif
    return folders;
}

// Where the file is looked for, in order: beside the program, the library
// path's folders, the configured ones, the install's own and the standard
// ones.
std::vector<fs::path> SearchFolders(const fs::path& ownFolder) {
    // May be empty when the program's folder is unknown; the check for absolute paths in
    // SearchCandidates() then drops it.
    std::vector<fs::path> folders{ownFolder};
    if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH")) SplitPathList(libraryPath, folders);
    AddConfiguredFolders("/etc/ld.so.conf", folders);
    for (fs::path& folder : InstallLibraryFolders(ownFolder)) folders.push_back(std::move(folder));
#ifdef KESTRANE_SYSTEM_LIBRARY_FOLDER
    folders.emplace_back(KESTRANE_SYSTEM_LIBRARY_FOLDER);
#endif
#ifdef KESTRANE_LIBRARY_ARCHITECTURE
    for (const char* base : {"/lib/", "/usr/lib/"})
        folders.emplace_back(std::string(base) + KESTRANE_LIBRARY_ARCHITECTURE);
#endif
    // Folders already named above may come up again here; SearchCandidates() keeps the earliest
    // mention.
    for (const char* standard : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) folders.emplace_back(standard);
    return folders;
}

}  // namespace

const char* const kLibraryFileName = "libAVR309.so";

fs::path ExecutableFolder() { return os::ProgramFolder(); }

OpenedLibrary OpenLibraryFile(const fs::path& file, std::string& reason) {
    // Clears an older message, so the reason read after a failure belongs to this dlopen().
    dlerror();
    OpenedLibrary opened;
    // RTLD_NOW makes an unresolved symbol fail the load here and not at a later call; RTLD_LOCAL
    // keeps the library's names from serving others loaded afterwards.
    opened.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
        reason = DlError();
        return opened;
    }
    opened.path = PathOfHandle(opened.handle);
    if (opened.path.empty()) opened.path = Utf8(file);
    return opened;
}

namespace {

// The files a search by name may load, in its order; each refused one is
// said in reasons. Each candidate is checked before it is mapped: loading
// runs its initialisers, so a file in the current directory, or one reached
// through a relative folder, must never get that far.
std::vector<fs::path> SearchCandidates(const fs::path& ownFolder, std::vector<std::string>& reasons) {
    std::error_code error;
    const fs::path currentFolder = fs::current_path(error);
    std::vector<fs::path> tried;
    std::vector<fs::path> candidates;
    for (const fs::path& folder : SearchFolders(ownFolder)) {
        if (!folder.is_absolute()) continue;
        if (std::any_of(tried.begin(), tried.end(), [&](const fs::path& seen) { return SameFolder(seen, folder); })) {
            continue;
        }
        tried.push_back(folder);
        const fs::path candidate = folder / kLibraryFileName;
        if (!IsRegularFile(candidate)) continue;
        // The candidate may itself be a link, so the folder of the real file is compared with the
        // current directory too.
        const fs::path realFolder = fs::weakly_canonical(candidate, error).parent_path();
        // The program's own folder is exempt: when the program is started from there it is also
        // the current directory, and the library beside it must still be found.
        const bool besideProgram = SameFolder(folder, ownFolder);
        if (!besideProgram && (SameFolder(folder, currentFolder) || SameFolder(realFolder, currentFolder))) {
            reasons.push_back("refused " + Utf8(candidate) + " because it lies in the current directory");
            continue;
        }
        candidates.push_back(candidate);
    }
    return candidates;
}

}  // namespace

OpenedLibrary OpenLibraryBySearch() {
    const fs::path ownFolder = ExecutableFolder();
    std::vector<std::string> reasons;
    // The whole list is built before anything is loaded, so in reasons the refusals come first and
    // the load errors after them.
    for (const fs::path& candidate : SearchCandidates(ownFolder, reasons)) {
        std::string reason;
        OpenedLibrary opened = OpenLibraryFile(candidate, reason);
        // The first file that loads ends the search. Bind() checks its entries later and does not
        // come back for the next candidate if some are missing.
        if (opened.handle != nullptr) return opened;
        reasons.push_back(reason);
    }
    const std::vector<fs::path> installFolders = InstallLibraryFolders(ownFolder);
    throw ModuleLibraryError(std::string("The module library ") + kLibraryFileName +
                             " could not be loaded. Looked in " +
                             (ownFolder.empty() ? std::string("(the program's folder is unknown)") : Utf8(ownFolder)) +
                             ", then the standard search path's absolute folders (LD_LIBRARY_PATH, "
                             "/etc/ld.so.conf, " +
                             (installFolders.empty() ? std::string() : Utf8(installFolders.front()) + ", ") +
                             "/lib, /usr/lib), never the current directory" +
                             (reasons.empty() ? std::string(".") : ". (" + JoinReasons(reasons) + ")"));
}

std::string MissingEntriesNextStep(bool decorated) {
    return std::string(decorated ? " Ask for a build that exports the plain names, or put" : " Put") +
           " the module's host library " + kLibraryFileName +
           " in its place; until then, kestrane --emulator runs the panel on our emulator.";
}

void* LookupEntry(void* handle, const char* entry) {
    dlerror();
    // With a handle, dlsym() also looks through the libraries this one depends on, so an entry
    // found need not lie in the file itself.
    return dlsym(handle, entry);
}

// Gives back the one reference dlopen() took; addresses from LookupEntry() must not be used after
// this.
void CloseLibrary(void* handle) { dlclose(handle); }

}  // namespace kestrane::usb::binding
