/*
 * Builds the message that refuses a library lacking entries, and the decorated names to look for
 * in their place. The binding collects the missing names, asks DecoratedNames() about each, does
 * the lookups itself and passes the findings to MissingEntriesMessage(). Nothing here opens a
 * library; the results rest on the arguments and one fixed table.
 */
#include "usb/binding/missing_entries.h"

#include <array>
#include <string_view>

namespace kestrane::usb::binding {
namespace {

struct BoundEntry {
    std::string_view name;
    int argumentBytes;  // on a 32-bit stack: each argument takes 4
};

// The entries Avr309Library binds (usb/protocol/avr309_entries.h).
constexpr std::array<BoundEntry, 4> kBoundEntries{{
    {"DoRS232Send", 4},
    {"DoEEPROMWrite", 8},
    {"DoEEPROMRead", 8},
    {"DoGetInDataPort", 4},
}};

// "A", "A and B", "A, B and C".
std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 gets a comma and i = 2, the last, gets " and ".
        if (i > 0) joined += i + 1 == names.size() ? " and " : ", ";
        joined += names[i];
    }
    return joined;
}

}  // namespace

std::vector<std::string> DecoratedNames(const std::string& entry) {
    for (const BoundEntry& bound : kBoundEntries) {
        if (bound.name != entry) continue;
        // DoEEPROMWrite takes two arguments, so 8 bytes: the result is "DoEEPROMWrite@8" and
        // "_DoEEPROMWrite@8".
        const std::string decorated = entry + "@" + std::to_string(bound.argumentBytes);
        return {decorated, "_" + decorated};
    }
    return {};
}

std::string MissingEntriesMessage(const MissingEntries& found, const std::string& nextStep) {
    const bool one = found.missing.size() == 1;
    std::string message = "The module library " + found.file + " has no " + (one ? "entry " : "entries ") +
                          JoinNames(found.missing) + "; the panel refused it before sending anything to the module.";
    if (!found.decorated.empty()) {
        message += " It exports " + JoinNames(found.decorated) +
                   " instead: " + (found.decorated.size() == 1 ? "a decorated name" : "decorated names") +
                   ", as a library built without plain names has them; the panel binds only the plain names.";
    }
    return nextStep.empty() ? message : message + " " + nextStep;
}

}  // namespace kestrane::usb::binding
