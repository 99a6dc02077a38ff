#include "app/win32_start.h"

#include <atomic>
#include <string_view>
#include <utility>

#include "app/module_choice.h"
#include "app/option_help.h"
#include "common/build_identity.h"
#include "panel/form/form_description.h"
#include "os/wide_arguments_win32.h"
#include "panel/win32/wide_text.h"
#include "panel/win32/win32_form1.h"

namespace kestrane::app {
namespace {

constexpr wchar_t kTitle[] = L"Kestrane";

using panel::Utf16;

// A GUI program has standard streams only when they were redirected, or
// once it joins the console of the program that started it.
HANDLE StandardStream(DWORD which) {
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
    HANDLE stream = StandardStream(which);
    if (stream == nullptr) return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        const std::wstring wide = Utf16(text);
        return WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
    }
    return WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
}

// Help, the version and usage errors go to the console; started with none
// (from Explorer or a shortcut), they come in a message box, as boxText
// when given.
void TellOrShow(DWORD which, const std::string& text, UINT icon, const std::string& boxText = {}) {
    if (!Write(which, text))
        MessageBoxW(nullptr, Utf16(boxText.empty() ? text : boxText).c_str(), kTitle, MB_OK | icon);
}

// A message-only window per running panel, named by its lock, that a second
// start finds and asks to bring the panel to the front.
constexpr wchar_t kRaisingClass[] = L"KestranePanelRaising";
constexpr UINT kRaiseMessage = WM_APP + 1;
constexpr UINT kRaiseWaitMs = 2000;

// The panel's own window: the visible top-level window of this thread that
// no other window owns.
BOOL CALLBACK TakeUnownedVisible(HWND window, LPARAM into) {
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    *reinterpret_cast<HWND*>(into) = window;
    return FALSE;
}

HWND PanelWindowOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeUnownedVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

LRESULT CALLBACK RaisingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRaiseMessage) return DefWindowProcW(window, message, wParam, lParam);
    if (HWND panel = PanelWindowOfThisThread()) {
        if (IsIconic(panel)) ShowWindow(panel, SW_RESTORE);
        SetForegroundWindow(panel);
    }
    return 0;
}

// The panel's window while its loop runs, for the console's handler, which
// runs on a thread of its own.
std::atomic<HWND> closableWindow{nullptr};

// Ctrl-C, Ctrl-Break and the console's close close the window as its close
// button does. On the console's close, log off or shut down the system
// ends the process once the handler returns, so it waits for the program's
// own end instead.
BOOL WINAPI CloseOnConsoleEvent(DWORD event) {
    HWND window = closableWindow;
    if (window == nullptr) return FALSE;
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

class Win32Window final : public PanelWindow {
public:
    Win32Window(usb::binding::Avr309Library& module, station_log::recorder::StationRecorder& recorder,
                HINSTANCE instance, int showCommand, std::function<void(const std::string& message)> failed)
        : form_(module, instance, &recorder), instance_(instance), showCommand_(showCommand) {
        form_.SetCaption(common::WindowCaption(panel::form::kCaption));
        form_.OnFailure([failed = std::move(failed)](const std::string& message) {
            failed(message);
            PostQuitMessage(kFailureStatus);  // after the report, whose own loop would end on it
        });
    }

    void Load() override { form_.Load(); }
    bool HasFailed() const override { return form_.HasFailed(); }
    void ShowModuleLibrary(const std::string& path, bool isEmulator) override {
        form_.ShowModuleLibrary(path, isEmulator);
    }
    void AnswerRaising(const std::string& lockName) override { raisingName_ = Utf16(lockName); }
    // The Win32 window keeps no site monitoring, and so takes no remote
    // commands: there is no desk to serve and nothing to stop.
    void ServeRemote(PanelStation&) override {}
    int ShowAndRun() override {
        form_.Show(showCommand_);
        HWND raising = MakeRaisingWindow();
        closableWindow = PanelWindowOfThisThread();
        SetConsoleCtrlHandler(CloseOnConsoleEvent, TRUE);
        const int status = form_.RunMessageLoop();
        closableWindow = nullptr;
        if (raising != nullptr) DestroyWindow(raising);
        return status;
    }

private:
    HWND MakeRaisingWindow() const {
        if (raisingName_.empty()) return nullptr;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = RaisingProc;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = kRaisingClass;
        RegisterClassExW(&windowClass);  // fails harmlessly when registered already
        return CreateWindowExW(0, kRaisingClass, raisingName_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_,
                               nullptr);
    }

    panel::Form1 form_;
    HINSTANCE instance_;
    int showCommand_;
    std::wstring raisingName_;
};

}  // namespace

ParsedArguments Win32Start::ReadArguments(const std::vector<PanelOption>& options) {
    return ParseArguments(os::ProgramArguments(), options);
}

void Win32Start::ShowHelp(const std::vector<PanelOption>& options) {
    TellOrShow(STD_OUTPUT_HANDLE, ConsoleHelpText(kProgramDescription, options), MB_ICONINFORMATION,
               BoxHelpText(kProgramDescription, options));
}

void Win32Start::Tell(Stream stream, const std::string& text) {
    if (stream == Stream::kOutput) {
        TellOrShow(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION);
    } else {
        TellOrShow(STD_ERROR_HANDLE, text, MB_ICONERROR);
    }
}

void Win32Start::WriteError(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

void Win32Start::ShowErrorBox(const std::string& message) {
    MessageBoxW(nullptr, Utf16(message).c_str(), kTitle, MB_OK | MB_ICONERROR);
}

// The running panel's process may take the foreground only when this one,
// in front now, lets it.
void Win32Start::RaiseRunningPanel(const std::string& lockName) {
    HWND raising = FindWindowExW(HWND_MESSAGE, nullptr, kRaisingClass, Utf16(lockName).c_str());
    if (raising == nullptr) return;
    DWORD process = 0;
    GetWindowThreadProcessId(raising, &process);
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(raising, kRaiseMessage, 0, 0, SMTO_ABORTIFHUNG, kRaiseWaitMs, &answer);
}

std::unique_ptr<PanelWindow> Win32Start::MakeWindow(usb::binding::Avr309Library& module,
                                                    station_log::recorder::StationRecorder& recorder,
                                                    std::function<void(const std::string& message)> failed) {
    return std::make_unique<Win32Window>(module, recorder, instance_, showCommand_, std::move(failed));
}

}  // namespace kestrane::app
