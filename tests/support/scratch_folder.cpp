/*
 * Claims a randomly named folder and later deletes it, and reads or writes whole files as raw
 * bytes without newline translation.
 */
#include "tests/support/scratch_folder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrane::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / (std::string(prefix) + std::to_string(random()));
        // False means the folder already exists, so another name is drawn; other failures throw at
        // once.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder under " + fs::temp_directory_path().string());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Entries cannot be deleted from a folder without write permission; the error code keeps
    // failures from throwing out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string FileContent(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileContent(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace kestrane::testing
