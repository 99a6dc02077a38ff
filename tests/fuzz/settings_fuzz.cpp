// The emulated module's settings file. Whatever is accepted holds values in
// their ranges, and the file written for it reads back as the same settings,
// word for word the same when written again.

#include <optional>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "usb/emulator/settings.h"

namespace {

using kestrane::testing::fuzz::Require;
using namespace kestrane::usb::emulator;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Settings> settings = ReadSettingsText(kestrane::testing::fuzz::TextOf(data, size)).settings;
    if (!settings) return 0;
    Require(settings->delayMs <= kLongestDelayMs, "an accepted delay is at most the longest");
    Require(ParseFault(NameOf(settings->fault)) == settings->fault, "an accepted fault has its own name");

    const std::string written = FormatSettings(*settings);
    const std::optional<Settings> reread = ReadSettingsText(written).settings;
    Require(reread.has_value(), "the settings written for accepted settings are accepted");
    Require(*reread == *settings, "the settings written read back as the same settings");
    Require(FormatSettings(*reread) == written, "written again, the settings file is the same text");
    return 0;
}
