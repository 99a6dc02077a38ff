// The program on Windows: reads the command line, binds the module library it
// names and runs the panel's window until it closes. The same options, texts
// and exit statuses as the Qt program.

#include <windows.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/module_choice.h"
#include "app/panel_log.h"
#include "app/panel_run.h"
#include "os/wide_arguments_win32.h"
#include "panel/win32/wide_text.h"
#include "panel/win32/win32_form1.h"
#include "usb/binding/avr309_library.h"

namespace kestrane::app {
namespace {

constexpr wchar_t kTitle[] = L"Kestrane";

using panel::Utf16;
using usb::binding::ModuleLibraryChoice;

// A GUI program has standard streams only when they were redirected, or
// once it joins the console of the program that started it.
HANDLE Stream(DWORD which) {
    HANDLE stream = GetStdHandle(which);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) return stream;
    static HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return HANDLE{nullptr};
        HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        return output == INVALID_HANDLE_VALUE ? HANDLE{nullptr} : output;
    }();
    return console;
}

// False when there is nowhere to write.
bool Write(DWORD which, std::string_view text) {
    HANDLE stream = Stream(which);
    if (stream == nullptr) return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        const std::wstring wide = Utf16(text);
        return WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
    }
    return WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
}

// Help and version go to the console; started with none (from Explorer or a
// shortcut), they come in a message box, as boxText when given.
void Tell(DWORD which, const std::string& text, UINT icon, const std::string& boxText = {}) {
    if (!Write(which, text)) MessageBoxW(nullptr, Utf16(boxText.empty() ? text : boxText).c_str(), kTitle, MB_OK | icon);
}

struct OptionHelp {
    std::string names;
    std::string_view help;
};

std::vector<OptionHelp> Options() {
    return {
        {"-?, -h, --help", "Displays help on commandline options."},
        {"-v, --version", "Displays version information."},
        {"--" + std::string(kEmulatorOption), kEmulatorOptionHelp},
        {"--" + std::string(kModuleLibraryOption) + " <" + std::string(kModuleLibraryValueName) + ">",
         kModuleLibraryOptionHelp},
        {"--" + std::string(kStationLogOption) + " <" + std::string(kStationLogValueName) + ">",
         kStationLogOptionHelp},
    };
}

std::string HelpHeading(std::string_view description) {
    return "Usage: kestrane [options]\n" + std::string(description) + "\n\nOptions:\n";
}

// On a console, two columns, as the Qt program prints them.
std::string ConsoleHelpText() {
    std::string text = HelpHeading(kProgramDescription);
    for (const OptionHelp& option : Options()) {
        std::string line = "  " + option.names;
        line.resize(std::max<std::size_t>(line.size() + 2, 27), ' ');
        text += line + std::string(option.help) + "\n";
    }
    return text;
}

// The words of text in lines short enough that no message box wraps them,
// each begun with indent.
std::string Wrapped(std::string_view text, std::string_view indent) {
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
    return lines + std::string(indent) + line;
}

// A message box's font is proportional, so spaces align no columns: each
// option on a line of its own, its description below it, indented.
std::string BoxHelpText() {
    std::string text = HelpHeading(Wrapped(kProgramDescription, ""));
    for (const OptionHelp& option : Options()) text += "\n" + option.names + "\n" + Wrapped(option.help, "    ") + "\n";
    return text;
}

int UsageError(const std::string& message) {
    Tell(STD_ERROR_HANDLE, "kestrane: " + message + "\nTry 'kestrane --help'.\n", MB_ICONERROR);
    return kUsageStatus;
}

struct CommandLine {
    ModuleLibraryChoice module;
    std::filesystem::path stationLog;
};

// An option's value, as the next argument or after "=": false when this
// argument is not the option.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, const std::string& option,
               std::optional<std::string>& value, std::optional<int>& status) {
    const std::string& argument = arguments[i];
    if (argument == option) {
        if (i + 1 >= arguments.size()) {
            status = UsageError("Missing value after '" + argument + "'.");
        } else {
            value = arguments[++i];
        }
        return true;
    }
    if (argument.rfind(option + "=", 0) != 0) return false;
    value = argument.substr(option.size() + 1);
    return true;
}

// What the command line asks for: a module library to run on and the
// station log's folder, or an exit status once help, the version or a
// usage error has been given.
std::variant<CommandLine, int> ReadCommandLine(const std::vector<std::string>& arguments) {
    const std::string emulatorOption = "--" + std::string(kEmulatorOption);
    const std::string libraryOption = "--" + std::string(kModuleLibraryOption);
    const std::string logOption = "--" + std::string(kStationLogOption);
    bool emulator = false;
    std::optional<std::string> libraryPath;
    std::optional<std::string> logFolder;
    std::optional<int> status;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            return UsageError("unexpected argument \"" + argument + "\"");
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h" || argument == "-?") {
            Tell(STD_OUTPUT_HANDLE, ConsoleHelpText(), MB_ICONINFORMATION, BoxHelpText());
            return 0;
        } else if (argument == "--version" || argument == "-v") {
            Tell(STD_OUTPUT_HANDLE, "Kestrane " KESTRANE_VERSION "\n", MB_ICONINFORMATION);
            return 0;
        } else if (argument == emulatorOption) {
            emulator = true;
        } else if (TakeValue(arguments, i, libraryOption, libraryPath, status) ||
                   TakeValue(arguments, i, logOption, logFolder, status)) {
            if (status) return *status;
        } else {
            return UsageError("Unknown option '" + argument.substr(argument.find_first_not_of('-')) + "'.");
        }
    }
    auto choice = ChooseModuleLibrary(emulator, libraryPath);
    if (const auto* message = std::get_if<std::string>(&choice)) return UsageError(*message);
    auto folder = ChooseStationLogFolder(logFolder);
    if (const auto* message = std::get_if<std::string>(&folder)) return UsageError(*message);
    return CommandLine{std::get<ModuleLibraryChoice>(std::move(choice)), std::get<std::filesystem::path>(folder)};
}

// A problem of the station log: said where there is a console, and the
// panel goes on.
void Warn(const std::string& line) { Write(STD_ERROR_HANDLE, "kestrane: " + line + "\n"); }

// The module library cannot be bound, or a call of it failed: nothing more
// can be sent, so say what is missing and where it was looked for, then end.
void ReportFailure(const std::string& message) {
    Write(STD_ERROR_HANDLE, "kestrane: " + message + "\n");
    MessageBoxW(nullptr, Utf16(message).c_str(), kTitle, MB_OK | MB_ICONERROR);
}

}  // namespace
}  // namespace kestrane::app

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    using namespace kestrane::app;
    auto commandLine = ReadCommandLine(kestrane::os::ProgramArguments());
    if (const int* status = std::get_if<int>(&commandLine)) return *status;

    CommandLine chosen = std::get<CommandLine>(std::move(commandLine));
    PanelLog log(chosen.stationLog, Warn);
    kestrane::station_log::recorder::StationRecorder& recorder = log.Recorder();
    try {
        kestrane::usb::binding::Avr309Library module(std::move(chosen.module));
        if (!StartPanel(module, recorder, KESTRANE_VERSION, "Win32", ReportFailure)) return kFailureStatus;
        kestrane::panel::Form1 form(module, instance, &recorder);
        form.OnFailure([&recorder](const std::string& message) {
            recorder.ModuleLibraryFailed(message);
            ReportFailure(message);
            PostQuitMessage(kFailureStatus);  // after the report, whose own loop would end on it
        });
        return RunPanel(form, module, recorder, [&form, showCommand] {
            form.Show(showCommand);
            return form.RunMessageLoop();
        });
    } catch (const std::exception& error) {
        recorder.PanelClosed();
        ReportFailure(error.what());
        return kFailureStatus;
    }
}
