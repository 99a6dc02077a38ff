// What the program start does for site monitoring: reads the configuration
// and the password, and starts the publisher; nothing without a file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "monitoring/monitoring_option.h"
#include "monitoring/outbox.h"
#include "monitoring/publisher.h"

namespace kestrane::monitoring {

// `named`: the file --monitoring names, else the default file. A problem
// with the configuration or the password is told (one line starting
// "monitoring: ") and nothing is published; so is every later problem of
// the publisher. `note` writes the publisher's own entries (PublisherOptions::note).
std::unique_ptr<Publisher> StartMonitoring(const std::optional<std::filesystem::path>& named,
                                           const std::filesystem::path& logFolder, EntryReader entriesAfter,
                                           std::function<void(const std::string& line)> problem, EntryNote note = {});

}  // namespace kestrane::monitoring
