#include "app/module_choice.h"

#include <filesystem>

namespace kestrane::app {

using usb::binding::ModuleLibraryChoice;

ModuleChoiceOrError ChooseModuleLibrary(bool emulator, const std::optional<std::string>& moduleLibrary) {
    if (emulator && moduleLibrary) return std::string("--emulator and --module-library exclude each other");
    if (emulator) return ModuleLibraryChoice::Emulator();
    if (!moduleLibrary) return ModuleLibraryChoice::Search();
    if (moduleLibrary->empty()) return std::string("--module-library needs a path");
    // The path arrives as UTF-8 from both toolkits.
    const std::filesystem::path file(std::u8string(moduleLibrary->begin(), moduleLibrary->end()));
    if (!file.is_absolute()) {
        return "--module-library needs an absolute path, not \"" + *moduleLibrary +
               "\": a relative one would depend on the folder the panel is started from";
    }
    return ModuleLibraryChoice::ExactFile(file.lexically_normal());
}

}  // namespace kestrane::app
