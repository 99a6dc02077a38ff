#include "station_log/writer/log_folder.h"

#include "common/path_text.h"

namespace kestrane::station_log::writer {

std::string ShownPath(const std::filesystem::path& path) { return common::ShownPath(path); }

}  // namespace kestrane::station_log::writer
