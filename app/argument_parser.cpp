#include "app/argument_parser.h"

#include <optional>
#include <string_view>

#include "common/option_spelling.h"
#include "common/escaped_text.h"

namespace kestrane::app {
namespace {

// The row whose name this argument is, or, for an option with a value,
// begins with followed by "=".
const PanelOption* RowOf(const std::string& argument, const std::vector<PanelOption>& options) {
    for (const PanelOption& option : options) {
        for (const std::string_view name : option.names) {
            const std::string spelled = Spelled(name);
            if (argument == spelled) return &option;
            if (option.TakesValue() && argument.rfind(spelled + "=", 0) == 0) return &option;
        }
    }
    return nullptr;
}

// The value of the option at arguments[i], after "=" or as the next argument
// (i then moves past it); nullopt when there is none.
std::optional<std::string> ValueAt(const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) == 0) {
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos) return argument.substr(equals + 1);
    }
    if (i + 1 >= arguments.size()) return std::nullopt;
    return arguments[++i];
}

// The option's name as the message about it shows it, without its dashes.
std::string Unprefixed(const std::string& argument) {
    const std::size_t start = argument.find_first_not_of('-');
    return start == std::string::npos ? std::string() : argument.substr(start);
}

// "Unknown option 'no-such-option'.", and for a long option written with
// one dash: "Unknown option '-emulator'; options take two dashes: --emulator".
std::string UnknownOption(const std::string& argument, const std::vector<PanelOption>& options) {
    std::vector<std::string_view> names;
    for (const PanelOption& option : options) names.insert(names.end(), option.names.begin(), option.names.end());
    if (const auto spelled = common::TwoDashSpelling(argument, names)) {
        return "Unknown option " + common::Quoted(argument) + common::TwoDashesHint(*spelled);
    }
    return "Unknown option " + common::Quoted(Unprefixed(argument)) + ".";
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const std::vector<PanelOption>& options) {
    GivenArguments given;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == common::kSlashHelp) return Request::kHelp;
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            return UsageError{"unexpected argument " + common::Quoted(argument)};
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const PanelOption* option = RowOf(argument, options);
        if (option == nullptr) return UsageError{UnknownOption(argument, options)};
        if (const auto* request = std::get_if<Request>(&option->sets)) return *request;
        if (const auto* flag = std::get_if<bool GivenArguments::*>(&option->sets)) {
            given.*(*flag) = true;
            continue;
        }
        std::optional<std::string> value = ValueAt(arguments, i);
        if (!value) return UsageError{"Missing value after " + common::Quoted(argument) + "."};
        given.*std::get<std::optional<std::string> GivenArguments::*>(option->sets) = std::move(value);
    }
    return given;
}

}  // namespace kestrane::app
