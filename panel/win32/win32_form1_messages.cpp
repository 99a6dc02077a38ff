// The window's messages: each event handed to the controller, the status
// label's colour, the focus kept across activations, and the message loop.
#include "panel/win32/win32_form1.h"

namespace kestrane::panel {

void Form1::Show(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

int Form1::RunMessageLoop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Form1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Handle(message, wParam, lParam);
}

LRESULT Form1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kTimer1Id) events_.Run(behaviour::kTimer1Operation);
            return 0;
        case WM_COMMAND:
            if (lParam != 0) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == tuner) OnTunerScroll();
            return 0;
        case WM_CTLCOLORSTATIC:
            if (const LRESULT brush = OnColourStatic(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
                return brush;
            }
            break;
        case WM_ACTIVATE:
            // The focus goes back where it was; the first time, to the form's first.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused != nullptr && IsChild(window_, focused)) focus_ = focused;
            } else if (focus_ != nullptr) {
                SetFocus(focus_);
            }
            return 0;
        case WM_SETFOCUS:
            if (focus_ != nullptr) SetFocus(focus_);
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kTimer1Id);
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// A click of a button or the check box; the check box toggles its own mark
// once the controller has run its operation, and only when it took the click.
void Form1::OnCommand(HWND control, int code) {
    if (code != BN_CLICKED) return;
    const form::Control* clicked = ControlOf(control);
    if (clicked == nullptr) return;
    const bool taken = events_.RunFor(*clicked);
    if (taken && clicked->kind == form::ControlKind::kCheckBox) {
        const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageW(control, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    }
}

// The trackbar notifies more than once for one move (the move itself, then
// the end of the track or the thumb's final place); the controller hears of
// each new position exactly once. A move it refused puts the thumb back.
void Form1::OnTunerScroll() {
    const int position = TunerPosition();
    if (position == appliedTunerPosition_) return;
    const int taken = appliedTunerPosition_;
    appliedTunerPosition_ = position;
    if (!events_.RunFor(form::kTuner)) SetTunerPosition(taken);
}

// A label with a colour of its own; 0 leaves the others to the system.
LRESULT Form1::OnColourStatic(HWND control, HDC dc) {
    const form::Control* label = ControlOf(control);
    if (label == nullptr || label->textColour == nullptr) return 0;
    const form::Rgb& colour = *label->textColour;
    SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace kestrane::panel
