/*
 * Builds the window and its controls from the form description and carries out what the controller
 * asks of them through PanelPort. The constructor settles dpi_ first, because fonts, places and
 * picture strips are all scaled by it, then makes the tooltip window and fonts that the controls
 * need. Load then sends the start-up operation through events_, the same runner that takes clicks
 * and timer ticks. BuildChannelDisplay has to come before ShowChannel, since it fills the clips
 * from which the display's cells are cut. appliedTunerPosition_ is refreshed whenever code here
 * moves the slider, so that only the user's moves count as new.
 */
#include "panel/win32/win32_form1.h"

#include <commctrl.h>

#include <cmath>
#include <stdexcept>

#include "panel/win32/resource_ids.h"
#include "panel/win32/wide_text.h"
#include "panel/win32/win32_dpi.h"
#include "panel/win32/win32_trackbar_face.h"

namespace kestrane::panel {

Form1::Form1(ModulePort& module, HINSTANCE instance, ControllerWatch* watch)
    : instance_(instance),
      events_(
          module, *this, [this](const std::string& message) { Fail(message); }, watch) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    RegisterWindowClass();

    // A provisional value: the window's own dpi can be asked for only once the window exists.
    dpi_ = ScreenDpi();
    const std::wstring caption = Latin1(form::kCaption);
    // The last argument reaches WindowProc in WM_NCCREATE, which stores it and sets window_, so
    // messages sent during creation already find their form.
    window_ = CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, 0,
                              CW_USEDEFAULT, 0, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) throw std::runtime_error("cannot create the window");
    dpi_ = DpiOf(window_);
    // Replaces the size the system chose, now that the dpi is known; FitWindowToDisplay sets
    // another later.
    const SIZE created = OuterSize(Scaled(form::kCreatedClientWidth), Scaled(form::kCreatedClientHeight), dpi_);
    SetWindowPos(window_, nullptr, 0, 0, created.cx, created.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Has to exist before the controls, because NewWindow registers their tooltips with it. The
    // form window owns it, so it is destroyed along with that window.
    toolTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);

    CreateFonts();
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Control& control = *form::kControls[i];
        // The display's elements are numbered apart from the other controls.
        const int id =
            control.kind == form::ControlKind::kImageView ? kClockElementId : kFirstControlId + static_cast<int>(i);
        // Of() gives null for a control until its entry is filled here, so the named handles below
        // are taken after the loop. The control at index 3 gets number 103.
        controls_[i] = NewControl(control, id);
    }
    tuner = Of(form::kTuner);
    // The form describes only element 0 of the display; BuildChannelDisplay appends the others.
    imgClock.emplace_back();
    imgClock.front().window = Of(form::kImgClock);
    Label1 = Of(form::kLabel1);
    status = Of(form::kStatus);

    CreatePictureHolders();
    SetTabOrder();
    // Kept as well as focused, so that the first WM_ACTIVATE has a control to give the focus to.
    focus_ = Of(*form::kInitialFocus);
    SetFocus(focus_);
    SetTimer(window_, kTimer1Id, kTimerIntervalMs, nullptr);
}

// The window goes first, since its controls still use the fonts, and the pictures go last, as
// members. window_ is already null if the user closed the window, because WM_NCDESTROY clears it.
Form1::~Form1() {
    if (window_ != nullptr) DestroyWindow(window_);
    for (HFONT font : fonts_) DeleteObject(font);
    if (defaultFont_ != nullptr) DeleteObject(defaultFont_);
}

void Form1::RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    if (GetClassInfoExW(instance_, kWindowClass, &windowClass)) return;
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
    // A class brush may be given as a system colour index plus one; there is no brush object to
    // delete.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0) throw std::runtime_error("cannot register the window class");
}

// A length of 10 * kTwipsPerPixel is 10 pixels at 96 dpi and 15 at 144. MulDiv multiplies in 64
// bits and rounds to the nearest pixel.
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
        // A height of -12 taken at 96 dpi becomes -18 for a window at 144.
        if (systemDpi != dpi_) font.lfHeight = MulDiv(font.lfHeight, dpi_, systemDpi);
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    font.lfCharSet = ANSI_CHARSET;
    defaultFont_ = CreateFontIndirectW(&font);
}

// Each call for a control with its own font creates a new one, kept in fonts_ until the destructor
// deletes it. The caller must not delete the result, which may also be the shared default font.
HFONT Form1::FontOf(const form::Control& control) {
    if (control.font.IsWindowDefault()) return defaultFont_;
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading, which is what a
    // point size measures. 10 points at 96 dpi is 13.33 pixels, giving -13.
    font.lfHeight = -static_cast<LONG>(std::lround(control.font.pointSize * dpi_ / 72.0));
    font.lfWeight = control.font.Weight();
    font.lfItalic = control.font.italic ? TRUE : FALSE;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring family = Latin1(control.font.family);
    // Copies at most 31 characters; the structure was zeroed, so the name stays terminated even
    // when cut short.
    family.copy(font.lfFaceName, LF_FACESIZE - 1);
    HFONT created = CreateFontIndirectW(&font);
    fonts_.push_back(created);
    return created;
}

// A control of the form's kind; its events come in WM_COMMAND and WM_HSCROLL.
HWND Form1::NewControl(const form::Control& control, int id) {
    // Without SS_NOTIFY a static lets the mouse through to its parent, and its tooltip would not
    // appear. SS_NOPREFIX shows an ampersand as it is.
    constexpr DWORD kLabel = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY;
    switch (control.kind) {
        case form::ControlKind::kCommandButton: return NewWindow(control, WC_BUTTONW, BS_PUSHBUTTON, id);
        case form::ControlKind::kCheckBox:
            // Not BS_AUTOCHECKBOX: that changes the mark before the click is
            // told, and the mark must not show what the transmitter was not
            // yet told. OnCommand changes it once the click's operation ran.
            return NewWindow(control, WC_BUTTONW, BS_CHECKBOX, id);
        case form::ControlKind::kSlider: {
            HWND slider = NewWindow(control, TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM, id);
            GiveTrackbarItsFace(slider);
            return slider;
        }
        case form::ControlKind::kLabel: return NewWindow(control, WC_STATICW, kLabel, id);
        case form::ControlKind::kImageView:
            // A bitmap static that takes the size of its picture.
            return NewWindow(control, WC_STATICW, SS_BITMAP | SS_NOTIFY, id);
    }
    throw std::logic_error("a control of no known kind");
}

// Caption, tooltip, font, place and focus as the form gives them.
HWND Form1::NewWindow(const form::Control& control, const wchar_t* windowClass, DWORD style, int id) {
    const form::Rect place = form::Scaled(control.place, [this](int twips) { return Scaled(twips); });
    const std::wstring caption = Latin1(control.caption);
    // Tab, handled by IsDialogMessageW in the message loop, stops only at controls with this
    // style.
    const DWORD focus = form::TakesFocus(control) ? WS_TABSTOP : 0;
    // For a child window the menu argument carries the control's number.
    HWND created = CreateWindowExW(0, windowClass, caption.c_str(), WS_CHILD | WS_VISIBLE | focus | style, place.left,
                                   place.top, place.width, place.height, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (created == nullptr) throw std::runtime_error("cannot create the control " + std::string(control.name));
    SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control)), FALSE);
    if (!control.tooltip.empty()) SetToolTip(created, Latin1(control.tooltip));
    return created;
}

void Form1::CreatePictureHolders() {
    // The clippers get their source pictures in BuildChannelDisplay. The
    // strips are made for the window's dpi, so the cells cut from them need
    // no scaling.
    static constexpr form::Control kStrip{"", form::ControlKind::kImageView, "", "", {}, {}};
    imgPunctuation.window = NewControl(kStrip, kPunctuationStripId);
    // NewWindow makes every control visible, so the strip is hidden again here.
    ShowWindow(imgPunctuation.window, SW_HIDE);
    SetPicture(imgPunctuation, LoadStrip(instance_, KESTRANE_IDB_PUNCTUATION, KESTRANE_IDB_PUNCTUATION_2X,
                                         form::kPunctuationColumns, dpi_));
    imgDigits.window = NewControl(kStrip, kDigitStripId);
    ShowWindow(imgDigits.window, SW_HIDE);
    SetPicture(imgDigits, LoadStrip(instance_, KESTRANE_IDB_DIGITS, KESTRANE_IDB_DIGITS_2X, form::kDigitColumns, dpi_));
}

// Focus moves through the controls in their z-order.
void Form1::SetTabOrder() {
    HWND after = HWND_TOP;
    for (const form::Control* control : form::kTabOrder) {
        // Each control goes directly below the one before it, so the z-order from the top down
        // equals kTabOrder.
        SetWindowPos(Of(*control), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = Of(*control);
    }
}

// Null for a window outside the form's list, such as a picture strip or a display element after
// the first; OnCommand then ignores its click.
const form::Control* Form1::ControlOf(HWND window) const {
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        if (controls_[i] == window) return form::kControls[i];
    }
    return nullptr;
}

void Form1::SetToolTip(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // A tool is known by its owner window and uId, so removing it first lets a second call replace
    // the text. The first time there is nothing to remove.
    SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    std::wstring copy = text;
    tool.lpszText = copy.data();
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Takes over the picture and sizes the control to it; an empty one clears the image and shrinks
// the control to 0 x 0. The control must be given the new bitmap before the assignment below,
// which deletes the old one.
void Form1::SetPicture(ImageView& view, Bitmap picture) {
    const SIZE size = picture.Size();
    SendMessageW(view.window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.Get()));
    SetWindowPos(view.window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    view.picture = std::move(picture);  // the control has let go of the old one
}

// Any strip other than the digits is taken as punctuation. An index outside the strip yields no
// bitmap, and the element shrinks to nothing.
void Form1::SetCell(ImageView& view, behaviour::Cell cell) {
    const PictureClip& clip = cell.strip == behaviour::Strip::kDigits ? clpDigits : clpPunctuation;
    SetPicture(view, clip.Cell(cell.index));
}

void Form1::Load() { events_.Run(behaviour::kLoadOperation); }

void Form1::ShowModuleLibrary(const std::string& path, bool isEmulator) {
    SetToolTip(Label1, Utf16(path));
    // Written in both cases, so a later call for a real module brings back the form's caption.
    const std::wstring text = Latin1(isEmulator ? form::kEmulatorNotice : form::kLabel1.caption);
    SetWindowTextW(Label1, text.c_str());
}

void Form1::SetCaption(const std::string& caption) { SetWindowTextW(window_, Utf16(caption).c_str()); }

// Stops the timer and disables the window before telling the handler, so a handler that opens a
// message box, and so dispatches messages, starts no new ticks or clicks. With no handler set, the
// message is dropped.
void Form1::Fail(const std::string& message) {
    KillTimer(window_, kTimer1Id);
    EnableWindow(window_, FALSE);
    if (onFailure_) onFailure_(message);
}

void Form1::SetStatusText(std::string_view text) {
    const std::wstring wide = Utf16(text);
    SetWindowTextW(status, wide.c_str());
}

void Form1::ShowChannel(const std::string& channelText) {
    // Asks for as many cells as there are elements; the loop relies on getting no more than that.
    const std::vector<behaviour::Cell> cells = behaviour::ChannelCells(channelText, static_cast<int>(imgClock.size()));
    for (std::size_t position = 0; position < cells.size(); ++position) SetCell(imgClock[position], cells[position]);
}

int Form1::TunerPosition() { return static_cast<int>(SendMessageW(tuner, TBM_GETPOS, 0, 0)); }

// To be called once: a second run would append further elements under numbers already in use. The
// clips need their columns and pictures before the loop, or Cell would return nothing.
void Form1::BuildChannelDisplay() {
    clpDigits.SetColumns(form::kDigitColumns);
    clpPunctuation.SetColumns(form::kPunctuationColumns);
    clpDigits.SetPicture(imgDigits.picture.Get());
    clpPunctuation.SetPicture(imgPunctuation.picture.Get());
    for (int i = 0; i < form::kDisplayElements; ++i) {
        if (i > 0) {
            // Element i is a copy of element 0 but for its number.
            imgClock.emplace_back();
            imgClock.back().window = NewControl(form::kImgClock, kClockElementId + i);
        }
        // Taken afresh on each pass, because emplace_back may move the elements and leave an older
        // reference dangling.
        ImageView& element = imgClock.back();
        SetCell(element, behaviour::BuiltCell(i));
        const form::Rect place = form::DisplayElementPlace(i, [this](int twips) { return Scaled(twips); });
        // Only moves the element, as SetCell has already sized it to its picture.
        SetWindowPos(element.window, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(element.window, SW_SHOWNA);
    }
}

// Keeps the window's place. The window is hidden here, so this one resize is
// all the screen sees.
void Form1::FitWindowToDisplay() {
    const form::Size fitted = form::FittedClientArea([this](int twips) { return Scaled(twips); });
    RECT outer{};
    GetWindowRect(window_, &outer);
    // The fitted size is that of the client area, while SetWindowPos takes the outer one, with
    // frame and caption.
    const SIZE size = OuterSize(fitted.width, fitted.height, dpi_);
    SetWindowPos(window_, nullptr, outer.left, outer.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only the second message redraws, so the slider is painted once with both ends set.
void Form1::SetTunerRange(int lowest, int highest) {
    SendMessageW(tuner, TBM_SETRANGEMIN, FALSE, lowest);
    SendMessageW(tuner, TBM_SETRANGEMAX, TRUE, highest);
    SendMessageW(tuner, TBM_SETTICFREQ, form::kTunerTickInterval, 0);
    // A new range pulls the thumb inside it: a fresh slider at 0 given 5 to 50 moves to 5.
    // Recording that keeps OnTunerScroll from taking it for a move by the user.
    appliedTunerPosition_ = TunerPosition();
}

void Form1::SetTunerPosition(int position) {
    SendMessageW(tuner, TBM_SETPOS, TRUE, position);
    // Read back rather than copied from the argument, since the trackbar limits it to its range:
    // 90 in a range of 1 to 80 is kept as 80. OnTunerScroll also comes here to undo a refused
    // move.
    appliedTunerPosition_ = TunerPosition();
}

void Form1::SetTunerStepSizes(int smallStep, int largeStep) {
    // The line size is the arrow keys' step; the page size serves Page Up, Page Down and clicks
    // beside the thumb.
    SendMessageW(tuner, TBM_SETLINESIZE, 0, smallStep);
    SendMessageW(tuner, TBM_SETPAGESIZE, 0, largeStep);
}

}  // namespace kestrane::panel
