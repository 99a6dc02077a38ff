#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller_watch.h"
#include "control/module_port.h"
#include "control/panel_port.h"
#include "panel/behaviour/channel_cells.h"
#include "panel/behaviour/panel_events.h"
#include "panel/form/form_description.h"
#include "panel/win32/win32_bitmap.h"
#include "panel/win32/win32_picture_clip.h"

namespace kestrane::panel {

// The panel's one window on the Win32 API. It owns the controller, and so the
// one state record, carries every control the form describes and hands each
// of its events to the controller through one runner. The controller reaches
// the window only through PanelPort. Everything is laid out from the form
// description, scaled from twips to the window's dpi. Given a watch, the
// runner tells it what each event does at the ports (the station log).
class Form1 final : public PanelPort {
public:
    // Gets the message of the operation that failed; the timer is stopped
    // and the window disabled by then.
    using FailureHandler = std::function<void(const std::string& message)>;

    // Control numbers (GetDlgCtrlID), for whoever drives the window from outside.
    static constexpr int kFirstControlId = 100;      // + index in form::kControls
    static constexpr int kClockElementId = 200;      // + element index
    static constexpr int kPunctuationStripId = 300;  // hidden
    static constexpr int kDigitStripId = 301;        // hidden
    static constexpr UINT_PTR kTimer1Id = 1;
    static constexpr wchar_t kWindowClass[] = L"KestraneForm1";

    // watch: null, or one that outlives the window.
    Form1(ModulePort& module, HINSTANCE instance, ControllerWatch* watch = nullptr);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    void OnFailure(FailureHandler handler) { onFailure_ = std::move(handler); }

    // Window load: the start-up sequence. Call once, before the first Show().
    void Load();

    // Label1 names the module library loaded (UTF-8) in its tooltip, and
    // says so in its text when it is our emulator, which must never pass for
    // the transmitter's module.
    void ShowModuleLibrary(const std::string& path, bool isEmulator);

    void Show(int showCommand);

    // The caption the program gives the window in place of the form's (UTF-8).
    void SetCaption(const std::string& caption);

    // Dispatches messages, with the keyboard's dialog navigation, until the
    // window closes (0) or a failure handler posts its own quit status.
    int RunMessageLoop();

    // True once an operation has failed; from then on no event reaches the
    // controller.
    bool HasFailed() const { return events_.HasFailed(); }

    // PanelPort.
    void SetStatusText(std::string_view text) override;
    void ShowChannel(const std::string& channelText) override;
    int TunerPosition() override;
    void BuildChannelDisplay() override;
    void FitWindowToDisplay() override;
    void SetTunerRange(int lowest, int highest) override;
    void SetTunerPosition(int position) override;
    void SetTunerStepSizes(int smallStep, int largeStep) override;

private:
    struct ImageView {
        HWND window = nullptr;
        Bitmap picture;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(HWND control, int code);
    void OnTunerScroll();
    LRESULT OnColourStatic(HWND control, HDC dc);

    void RegisterWindowClass();
    void CreateFonts();
    HWND NewControl(const form::Control& control, int id);
    HWND NewWindow(const form::Control& control, const wchar_t* windowClass, DWORD style, int id);
    void CreatePictureHolders();
    void SetTabOrder();
    void SetPicture(ImageView& view, Bitmap picture);
    void SetCell(ImageView& view, behaviour::Cell cell);
    void SetToolTip(HWND control, const std::wstring& text);
    HFONT FontOf(const form::Control& control);
    int Scaled(int twips) const;
    HWND Of(const form::Control& control) const { return controls_[form::IndexOf(control)]; }
    const form::Control* ControlOf(HWND window) const;
    void Fail(const std::string& message);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND toolTip_ = nullptr;
    int dpi_ = 96;
    HFONT defaultFont_ = nullptr;
    std::vector<HFONT> fonts_;
    std::array<HWND, form::kControls.size()> controls_{};

    // The controls the controller's answers reach, by the form's names.
    HWND tuner = nullptr;
    PictureClip clpPunctuation;
    PictureClip clpDigits;
    ImageView imgPunctuation;
    ImageView imgDigits;
    std::vector<ImageView> imgClock;
    HWND Label1 = nullptr;
    HWND status = nullptr;

    HWND focus_ = nullptr;          // where the focus returns when the window is activated again
    int appliedTunerPosition_ = 0;  // the slider's position the controller last took
    behaviour::EventRunner events_;
    FailureHandler onFailure_;
};

}  // namespace kestrane::panel
