/*
 * Builds the help text from the option table in two layouts that share one heading and one way of
 * writing an option's names. The console layout pads names into a column and leaves each
 * description on one line; the box layout breaks the descriptions, and the program's own, into
 * short lines.
 */
#include "app/option_help.h"

#include <algorithm>

namespace kestrane::app {
namespace {

// "-?, -h, --help", "--module-library <PATH>".
std::string NamesOf(const PanelOption& option) {
    std::string names;
    for (const std::string_view name : option.names) names += (names.empty() ? "" : ", ") + Spelled(name);
    if (option.TakesValue()) names += " <" + std::string(option.valueName) + ">";
    return names;
}

std::string HelpHeading(std::string_view description) {
    return "Usage: kestrane [options]\n" + std::string(description) + "\n\nOptions:\n";
}

// The words of text in lines short enough that no message box wraps them,
// each begun with indent.
std::string Wrapped(std::string_view text, std::string_view indent) {
    // Counts characters without the indent, so a line indented by 4 can reach 44. A single word
    // longer than 40 is not cut but gets a line to itself.
    constexpr std::size_t kWidth = 40;
    std::string lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            lines += std::string(indent) + line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        start = end + 1;
    }
    // The last line carries no newline, so the caller adds what follows it.
    return lines + std::string(indent) + line;
}

}  // namespace

std::string ConsoleHelpText(std::string_view description, const std::vector<PanelOption>& options) {
    std::string text = HelpHeading(description);
    for (const PanelOption& option : options) {
        std::string line = "  " + NamesOf(option);
        // Descriptions start at column 27: "  --module-library <PATH>" is 25 characters and just
        // fits with its two spaces. Longer names push their own description right, still two
        // spaces away.
        line.resize(std::max<std::size_t>(line.size() + 2, 27), ' ');
        text += line + std::string(option.help) + "\n";
    }
    return text;
}

std::string BoxHelpText(std::string_view description, const std::vector<PanelOption>& options) {
    std::string text = HelpHeading(Wrapped(description, ""));
    for (const PanelOption& option : options) {
        text += "\n" + NamesOf(option) + "\n" + Wrapped(option.help, "    ") + "\n";
    }
    return text;
}

}  // namespace kestrane::app
