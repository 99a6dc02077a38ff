// The panel's options, in one table that both windows' parsers read: Qt's
// QCommandLineParser on Linux and the program's own parser on Windows. Each
// row gives the option's names, the name of its value (none for a switch),
// its help and what it sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrane::app {

// What the arguments gave, before any value is checked.
struct GivenArguments {
    bool emulator = false;
    std::optional<std::string> moduleLibrary;
    std::optional<std::string> stationLog;
    std::optional<std::string> monitoring;
};

// An option that ends the program at once, once it has told what is asked.
enum class Request { kHelp, kVersion };

struct PanelOption {
    // One letter is written -x, a longer name --name; help lists them in this order.
    std::vector<std::string_view> names;
    std::string_view valueName;  // empty for an option without a value
    std::string_view help;
    std::variant<Request, bool GivenArguments::*, std::optional<std::string> GivenArguments::*> sets;

    bool TakesValue() const { return !valueName.empty(); }
};

// Help and the version first, as Qt lists its own; then the panel's options,
// --monitoring only where the platform monitors.
const std::vector<PanelOption>& PanelOptions();

// A name as it is written on the command line: "-h", "--help".
std::string Spelled(std::string_view name);

}  // namespace kestrane::app
