#include "station_log/writer/log_folder.h"

#include "station_log/record/log_reader.h"
#include "usb/text/escaped_text.h"

namespace kestrane::station_log::writer {

std::string ShownPath(const std::filesystem::path& path) { return usb::text::Escaped(record::PathText(path)); }

}  // namespace kestrane::station_log::writer
