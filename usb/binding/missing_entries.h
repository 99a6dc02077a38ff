#pragma once

// The words that refuse a module library lacking entries the panel binds.
// Portable: the platforms give only the next step.

#include <string>
#include <vector>

namespace kestrane::usb::binding {

// The names a 32-bit __stdcall build exports an entry under when it was not
// told to export the plain name: "Name@N" (MinGW) and "_Name@N" (MSVC), N
// being the bytes of its arguments. Empty for a name the panel does not bind.
std::vector<std::string> DecoratedNames(const std::string& entry);

// What the binding found in a library that lacks entries.
struct MissingEntries {
    std::string file;                    // as messages show it
    std::vector<std::string> missing;    // the plain names it lacks, in the order bound
    std::vector<std::string> decorated;  // decorated names it has in their place; looked up only to say so
};

// "The module library FILE has no entry E; the panel refused it before
// sending anything to the module." Then, when decorated names were found,
// which, and that the panel never binds them; then nextStep.
std::string MissingEntriesMessage(const MissingEntries& found, const std::string& nextStep);

}  // namespace kestrane::usb::binding
