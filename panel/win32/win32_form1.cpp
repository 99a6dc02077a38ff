#include "panel/win32/form1.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "panel/win32/resource_ids.h"
#include "panel/win32/strip_scaling.h"
#include "panel/win32/wide_text.h"

namespace kestrane {
namespace {

// The form's texts are plain ASCII, read as Latin-1 as the Qt window does.
using win32::Latin1;
using win32::Utf16;

// Functions newer than Windows 7, looked up where they exist.
template <typename Function>
Function UserEntry(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = UserEntry<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return ScreenDpi();
}

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// The outer size for a client area, at the window's dpi.
SIZE OuterSize(int clientWidth, int clientHeight, int dpi) {
    RECT rect{0, 0, clientWidth, clientHeight};
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = UserEntry<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    if (adjustForDpi == nullptr ||
        !adjustForDpi(&rect, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi))) {
        AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

Pixels PixelsOf(HBITMAP bitmap) {
    const SIZE size = SizeOf(bitmap);
    Pixels pixels;
    if (size.cx <= 0 || size.cy <= 0) return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int stride = (size.cx * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * size.cy);
    HDC screen = GetDC(nullptr);
    const int read = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.cy), rows.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (read != size.cy) return pixels;
    pixels.width = size.cx;
    pixels.height = size.cy;
    pixels.bgr.resize(static_cast<std::size_t>(size.cx) * size.cy * 3);
    for (int y = 0; y < size.cy; ++y) {
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y) * stride, size.cx * 3, pixels.At(0, y));
    }
    return pixels;
}

Bitmap BitmapOf(const Pixels& pixels) {
    void* bits = nullptr;
    Bitmap bitmap(NewBitmap24(pixels.width, pixels.height, &bits));
    if (!bitmap) return bitmap;
    const int stride = (pixels.width * 3 + 3) / 4 * 4;
    auto* rows = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < pixels.height; ++y) {  // the bitmap keeps its bottom row first
        std::copy_n(pixels.At(0, y), pixels.width * 3, rows + static_cast<std::ptrdiff_t>(pixels.height - 1 - y) * stride);
    }
    GdiFlush();
    return bitmap;
}

Bitmap LoadBitmapResource(HINSTANCE instance, int id) {
    return Bitmap(static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

// A picture strip for a screen of the given dpi: the plain strip at 96, the
// double-resolution one at 192, and otherwise the double-resolution one
// (the plain one below 96) scaled cell by cell by area averaging, so every
// cell is whole and as sharp as its size allows.
Bitmap LoadStrip(HINSTANCE instance, int plainId, int doubleId, int columns, int dpi) {
    if (dpi == USER_DEFAULT_SCREEN_DPI) return LoadBitmapResource(instance, plainId);
    if (dpi == 2 * USER_DEFAULT_SCREEN_DPI) return LoadBitmapResource(instance, doubleId);
    const bool fromDouble = dpi > USER_DEFAULT_SCREEN_DPI;
    const Bitmap source = LoadBitmapResource(instance, fromDouble ? doubleId : plainId);
    const int sourceDpi = fromDouble ? 2 * USER_DEFAULT_SCREEN_DPI : USER_DEFAULT_SCREEN_DPI;
    const Pixels pixels = PixelsOf(source.Get());
    if (pixels.width == 0) return {};
    const int cellWidth = MulDiv(pixels.width / columns, dpi, sourceDpi);
    const int cellHeight = MulDiv(pixels.height, dpi, sourceDpi);
    return BitmapOf(ScaleCells(pixels, columns, cellWidth, cellHeight));
}

// A left click on the slider's face away from the thumb steps one position
// toward the click, as one on its channel line does, repeating while held.
// The trackbar itself (Wine's at least) ignores clicks on its tick marks and
// its margins, so such a click is handed on as one on the channel line at
// the nearest place across.
LRESULT CALLBACK TunerFace(HWND tuner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        const POINT click{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT thumb{};
        SendMessageW(tuner, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        if (!PtInRect(&thumb, click)) {
            RECT channel{};
            SendMessageW(tuner, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
            // Beyond the channel's ends the trackbar ignores clicks too.
            const POINT onChannel{std::clamp<LONG>(click.x, channel.left, std::max(channel.left, channel.right - 1)),
                                  (channel.top + channel.bottom) / 2};
            if (PtInRect(&thumb, onChannel)) {  // straight below the thumb: no way to go
                SetFocus(tuner);
                return 0;
            }
            lParam = MAKELPARAM(onChannel.x, onChannel.y);
        }
    }
    return DefSubclassProc(tuner, message, wParam, lParam);
}

}  // namespace

Form1::Form1(ModulePort& module, HINSTANCE instance) : instance_(instance), controller_(module, *this) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                                         ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);

    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(instance_, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Form1::WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(KESTRANE_IDI_WINDOW), IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        windowClass.hIconSm =
            static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(KESTRANE_IDI_WINDOW), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        if (RegisterClassExW(&windowClass) == 0) throw std::runtime_error("cannot register the window class");
    }

    dpi_ = ScreenDpi();
    const std::wstring caption = Latin1(form::kCaption);
    window_ = CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, 0,
                              CW_USEDEFAULT, 0, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) throw std::runtime_error("cannot create the window");
    dpi_ = DpiOf(window_);
    const SIZE created = OuterSize(Scaled(form::kCreatedClientWidth), Scaled(form::kCreatedClientHeight), dpi_);
    SetWindowPos(window_, nullptr, 0, 0, created.cx, created.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_,
                               nullptr);

    CreateFonts();
    CreateSwitches();
    CreatePictureHolders();
    CreateLabels();
    SetTabOrder();
    focus_ = Test_SW;
    SetFocus(Test_SW);
    SetTimer(window_, kTimer1Id, kTimerIntervalMs, nullptr);
}

Form1::~Form1() {
    if (window_ != nullptr) DestroyWindow(window_);
    for (HFONT font : fonts_) DeleteObject(font);
    if (defaultFont_ != nullptr) DeleteObject(defaultFont_);
}

int Form1::Scaled(int twips) const { return MulDiv(twips, dpi_, form::kTwipsPerPixel * USER_DEFAULT_SCREEN_DPI); }

// The system's message font (the one dialogs use), in the ANSI character set.
void Form1::CreateFonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfMessageFont;
        // The metrics are those of the system's dpi.
        const int systemDpi = ScreenDpi();
        if (systemDpi != dpi_) font.lfHeight = MulDiv(font.lfHeight, dpi_, systemDpi);
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    font.lfCharSet = ANSI_CHARSET;
    defaultFont_ = CreateFontIndirectW(&font);
}

HFONT Form1::FontOf(const form::Control& control) {
    if (control.font.IsWindowDefault()) return defaultFont_;
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(control.font.pointSize * dpi_ / 72.0));
    font.lfWeight = control.font.Weight();
    font.lfItalic = control.font.italic ? TRUE : FALSE;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring family = Latin1(control.font.family);
    family.copy(font.lfFaceName, LF_FACESIZE - 1);
    HFONT created = CreateFontIndirectW(&font);
    fonts_.push_back(created);
    return created;
}

// Caption, tooltip, font, place and focus as the form gives them.
HWND Form1::NewControl(const form::Control& control, const wchar_t* windowClass, DWORD style, int id) {
    const form::Twips& place = control.place;
    const std::wstring caption = Latin1(control.caption);
    const DWORD focus = form::TakesFocus(control) ? WS_TABSTOP : 0;
    HWND created = CreateWindowExW(0, windowClass, caption.c_str(), WS_CHILD | WS_VISIBLE | focus | style,
                                   Scaled(place.left), Scaled(place.top), Scaled(place.width), Scaled(place.height),
                                   window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (created == nullptr) throw std::runtime_error("cannot create the control " + std::string(control.name));
    SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), FALSE);
    if (!control.tooltip.empty()) SetToolTip(created, Latin1(control.tooltip));
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        if (form::kControls[i] == &control && controls_[i] == nullptr) controls_[i] = created;
    }
    return created;
}

namespace {
int IdOf(const form::Control& control) {
    const auto at = std::find(form::kControls.begin(), form::kControls.end(), &control);
    return Form1::kFirstControlId + static_cast<int>(at - form::kControls.begin());
}
}  // namespace

// Controls are created in the panel's long-standing order.
void Form1::CreateSwitches() {
    UP = NewControl(form::kUp, WC_BUTTONW, BS_PUSHBUTTON, IdOf(form::kUp));
    down = NewControl(form::kDown, WC_BUTTONW, BS_PUSHBUTTON, IdOf(form::kDown));
    Power_sw = NewControl(form::kPowerSw, WC_BUTTONW, BS_PUSHBUTTON, IdOf(form::kPowerSw));
    tuner = NewControl(form::kTuner, TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM, IdOf(form::kTuner));
    SetWindowSubclass(tuner, &TunerFace, 0, 0);
    Test_SW = NewControl(form::kTestSw, WC_BUTTONW, BS_AUTOCHECKBOX, IdOf(form::kTestSw));
}

// An image view: a bitmap static that takes the size of its picture.
HWND Form1::NewImageView(const form::Control& control, int id, bool visible) {
    HWND view = NewControl(control, WC_STATICW, SS_BITMAP | SS_NOTIFY, id);
    if (!visible) ShowWindow(view, SW_HIDE);
    return view;
}

void Form1::CreatePictureHolders() {
    // The clippers get their source pictures in BuildChannelDisplay. The
    // strips are made for the window's dpi, so the cells cut from them need
    // no scaling.
    static constexpr form::Control kStrip{"", form::ControlKind::kImageView, "", "", {}, {}};
    imgPunctuation.window = NewImageView(kStrip, kPunctuationStripId, false);
    SetPicture(imgPunctuation, LoadStrip(instance_, KESTRANE_IDB_PUNCTUATION, KESTRANE_IDB_PUNCTUATION_2X,
                                         form::kPunctuationColumns, dpi_));
    imgDigits.window = NewImageView(kStrip, kDigitStripId, false);
    SetPicture(imgDigits,
               LoadStrip(instance_, KESTRANE_IDB_DIGITS, KESTRANE_IDB_DIGITS_2X, form::kDigitColumns, dpi_));
}

void Form1::CreateLabels() {
    constexpr DWORD kLabel = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY;
    Label2 = NewControl(form::kLabel2, WC_STATICW, kLabel, IdOf(form::kLabel2));

    // Element 0 of the display; BuildChannelDisplay adds the others.
    imgClock.emplace_back();
    imgClock.front().window = NewImageView(form::kImgClock, kClockElementId, true);

    Label1 = NewControl(form::kLabel1, WC_STATICW, kLabel, IdOf(form::kLabel1));
    status = NewControl(form::kStatus, WC_STATICW, kLabel, IdOf(form::kStatus));
}

// Focus moves through the controls in their z-order.
void Form1::SetTabOrder() {
    HWND after = HWND_TOP;
    for (const form::Control* control : form::kTabOrder) {
        HWND window = ControlNamed(control->name);
        SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = window;
    }
}

HWND Form1::ControlNamed(std::string_view name) const {
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        if (form::kControls[i]->name == name) return controls_[i];
    }
    return nullptr;
}

void Form1::SetToolTip(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    std::wstring copy = text;
    tool.lpszText = copy.data();
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form1::SetPicture(ImageView& view, Bitmap picture) {
    const SIZE size = picture.Size();
    SendMessageW(view.window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.Get()));
    SetWindowPos(view.window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    view.picture = std::move(picture);  // the control has let go of the old one
}

RECT Form1::PlaceOf(HWND control) const {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HWND Form1::ClockElement(int index) const {
    return index >= 0 && index < ClockElementCount() ? imgClock[static_cast<std::size_t>(index)].window : nullptr;
}

void Form1::Load() { Run(&Controller::StartUp); }

void Form1::ShowModuleLibrary(const std::string& path, bool isEmulator) {
    SetToolTip(Label1, Utf16(path));
    const std::wstring text = Latin1(isEmulator ? form::kEmulatorNotice : form::kLabel1.caption);
    SetWindowTextW(Label1, text.c_str());
}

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

// Every event reaches the controller through here. Errors must not cross
// the window procedure, and after the first one nothing more may reach the
// module.
void Form1::Run(void (Controller::*operation)()) {
    if (failed_) return;
    try {
        (controller_.*operation)();
    } catch (const std::exception& error) {
        Fail(error.what());
    }
}

void Form1::Fail(const std::string& message) {
    failed_ = true;
    KillTimer(window_, kTimer1Id);
    EnableWindow(window_, FALSE);
    if (onFailure_) onFailure_(message);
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
            if (wParam == kTimer1Id) Run(&Controller::TimerTick);
            return 0;
        case WM_COMMAND:
            if (lParam != 0) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == tuner) OnTunerScroll();
            return 0;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == status) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(form::kStatusColour.red, form::kStatusColour.green, form::kStatusColour.blue));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_ACTIVATE:
            // The focus goes back where it was; the first time, to Test_SW.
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
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Form1::OnCommand(HWND control, int code) {
    if (code != BN_CLICKED) return;
    if (control == UP) Run(&Controller::StepChannelUp);
    else if (control == down) Run(&Controller::StepChannelDown);
    else if (control == Power_sw) Run(&Controller::TogglePower);
    else if (control == Test_SW) Run(&Controller::ToggleTestBar);
}

// The trackbar notifies more than once for one move (the move itself, then
// the end of the track or the thumb's final place); the controller hears of
// each new position exactly once.
void Form1::OnTunerScroll() {
    const int position = TunerPosition();
    if (position == appliedTunerPosition_) return;
    appliedTunerPosition_ = position;
    Run(&Controller::ApplyTuning);
}

void Form1::SetStatusText(std::string_view text) {
    const std::wstring wide = Utf16(text);
    SetWindowTextW(status, wide.c_str());
}

void Form1::ShowChannel(const std::string& channelText) {
    const std::size_t drawn = std::min(channelText.size(), imgClock.size());
    for (std::size_t position = 0; position < drawn; ++position) {
        SetPicture(imgClock[position], clpDigits.Cell(form::DigitCell(channelText[position])));
    }
}

int Form1::TunerPosition() { return static_cast<int>(SendMessageW(tuner, TBM_GETPOS, 0, 0)); }

void Form1::BuildChannelDisplay() {
    clpDigits.SetColumns(form::kDigitColumns);
    clpPunctuation.SetColumns(form::kPunctuationColumns);
    clpDigits.SetPicture(imgDigits.picture.Get());
    clpPunctuation.SetPicture(imgPunctuation.picture.Get());
    SetPicture(imgClock.front(), clpDigits.Cell(0));
    for (int i = 1; i < form::kDisplayElements; ++i) {
        // A new element copies element 0: its Top, picture, size and
        // tooltip; it starts hidden.
        ImageView element;
        element.window = NewImageView(form::kImgClock, kClockElementId + i, false);
        const RECT first = PlaceOf(imgClock.front().window);
        SetWindowPos(element.window, nullptr, first.left, first.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetPicture(element, CopyOf(imgClock.front().picture.Get()));
        imgClock.push_back(std::move(element));

        ImageView& added = imgClock.back();
        SetPicture(added, i == form::kDecimalPointElement ? clpPunctuation.Cell(form::kDecimalPointCell)
                                                          : clpDigits.Cell(0));
        const RECT previous = PlaceOf(imgClock[static_cast<std::size_t>(i - 1)].window);
        const RECT own = PlaceOf(added.window);
        SetWindowPos(added.window, nullptr, previous.right, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(added.window, SW_SHOWNA);
    }
}

// Sizes the client area to hold every visible control with the same margin
// right and below, keeping the window's place. The window is hidden here, so
// this one resize is all the screen sees.
void Form1::FitWindowToDisplay() {
    int right = 0;
    int bottom = 0;
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        const RECT place = PlaceOf(child);
        right = std::max<int>(right, place.right);
        bottom = std::max<int>(bottom, place.bottom);
    }
    RECT outer{};
    GetWindowRect(window_, &outer);
    const SIZE size = OuterSize(right + Scaled(form::kFitMargin), bottom + Scaled(form::kFitMargin), dpi_);
    SetWindowPos(window_, nullptr, outer.left, outer.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1::SetTunerRange(int lowest, int highest) {
    SendMessageW(tuner, TBM_SETRANGEMIN, FALSE, lowest);
    SendMessageW(tuner, TBM_SETRANGEMAX, TRUE, highest);
    SendMessageW(tuner, TBM_SETTICFREQ, form::kTunerTickInterval, 0);
    appliedTunerPosition_ = TunerPosition();
}

void Form1::SetTunerPosition(int position) {
    SendMessageW(tuner, TBM_SETPOS, TRUE, position);
    appliedTunerPosition_ = TunerPosition();
}

void Form1::SetTunerStepSizes(int smallStep, int largeStep) {
    SendMessageW(tuner, TBM_SETLINESIZE, 0, smallStep);
    SendMessageW(tuner, TBM_SETPAGESIZE, 0, largeStep);
}

}  // namespace kestrane
