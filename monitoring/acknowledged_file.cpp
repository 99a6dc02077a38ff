#include "monitoring/acknowledged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/escaped_text.h"

namespace kestrane::monitoring {
namespace {

constexpr const char* kFileName = "monitoring-acknowledged";

std::string Failed(const std::filesystem::path& file, std::string_view what) {
    return common::Escaped(file.string(), 300) + ": " + std::string(what) + ": " + std::strerror(errno);
}

bool WriteWhole(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = write(descriptor, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

std::filesystem::path AcknowledgedFile(const std::filesystem::path& logFolder) { return logFolder / kFileName; }

ReadSequence ReadAcknowledged(const std::filesystem::path& logFolder) {
    const auto file = AcknowledgedFile(logFolder);
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT) return {};
        return {std::nullopt, Failed(file, "cannot be opened")};
    }
    char text[32];
    ssize_t got;
    do got = read(descriptor, text, sizeof text);
    while (got < 0 && errno == EINTR);
    close(descriptor);
    if (got < 0) return {std::nullopt, Failed(file, "cannot be read")};
    std::uint64_t sequence = 0;
    const auto size = static_cast<std::size_t>(got);
    const auto [end, error] = std::from_chars(text, text + size, sequence);
    if (error != std::errc{} || end == text || end + 1 != text + size || *end != '\n') {
        return {std::nullopt, common::Escaped(file.string(), 300) + ": does not hold a sequence; the outbox starts again"};
    }
    return {sequence, {}};
}

std::string WriteAcknowledged(const std::filesystem::path& logFolder, std::uint64_t sequence) {
    const auto file = AcknowledgedFile(logFolder);
    auto temporary = file;
    temporary += ".new";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return Failed(temporary, "cannot be created");
    const bool written = WriteWhole(descriptor, std::to_string(sequence) + "\n") && fsync(descriptor) == 0;
    std::string problem = written ? "" : Failed(temporary, "cannot be written");
    close(descriptor);
    if (problem.empty() && rename(temporary.c_str(), file.c_str()) != 0) problem = Failed(file, "cannot be replaced");
    if (!problem.empty()) {
        unlink(temporary.c_str());
        return problem;
    }
    const int folder = open(logFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Failed(logFolder, "cannot be opened");
    if (fsync(folder) != 0) problem = Failed(logFolder, "cannot be synced");
    close(folder);
    return problem;
}

}  // namespace kestrane::monitoring
