#include "app/module_choice.h"

#include <filesystem>
#include <system_error>

#include "common/path_arguments.h"
#include "common/path_text.h"

namespace kestrane::app {

using usb::binding::ModuleLibraryChoice;

ModuleChoiceOrError ChooseModuleLibrary(bool emulator, const std::optional<std::string>& moduleLibrary) {
    if (emulator && moduleLibrary) return std::string("--emulator and --module-library exclude each other");
    if (emulator) return ModuleLibraryChoice::Emulator();
    if (!moduleLibrary) return ModuleLibraryChoice::Search();
    if (moduleLibrary->empty()) return std::string("--module-library needs a path");
    const std::optional<std::filesystem::path> absolute = common::AbsolutePathArgument(*moduleLibrary);
    if (!absolute) {
        return common::RelativePathRefusal("--module-library", *moduleLibrary, "the panel");
    }
    const std::filesystem::path& file = *absolute;
    // What is loaded is what the system opens for the path; something there
    // that no library can be is a command-line mistake, while a file that
    // is not there is a missing library, told when it is bound.
    const usb::binding::NamedFile named = usb::binding::LookAtFile(file);
    if (named.kind == usb::binding::NamedFile::Kind::kNotRegular) {
        std::error_code error;
        const bool folder = std::filesystem::is_directory(named.path, error);
        return "--module-library " + usb::binding::Utf8(file) + ": " + named.problem +
               "; name the module library's file itself" +
               (folder ? ", such as " + usb::binding::Utf8(named.path / usb::binding::Avr309Library::FileName()) : "");
    }
    return ModuleLibraryChoice::ExactFile(named.path);
}

}  // namespace kestrane::app
