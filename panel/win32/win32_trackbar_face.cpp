#include "panel/win32/win32_trackbar_face.h"

#include <commctrl.h>
#include <windowsx.h>

#include "panel/behaviour/slider_clicks.h"

namespace kestrane::panel {
namespace {

behaviour::Box BoxOf(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

RECT PartOf(HWND trackbar, UINT message) {
    RECT part{};
    SendMessageW(trackbar, message, 0, reinterpret_cast<LPARAM>(&part));
    return part;
}

// A stepping click is moved onto the channel line, where the trackbar steps
// toward it and, held, repeats; one that lands on the thumb there only takes
// the focus.
LRESULT CALLBACK TrackbarFace(HWND trackbar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    static_assert(behaviour::kSteppingButton == behaviour::MouseButton::kLeft);
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        const behaviour::Point click{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT face{};
        GetClientRect(trackbar, &face);
        const behaviour::Box thumb = BoxOf(PartOf(trackbar, TBM_GETTHUMBRECT));
        if (behaviour::StepsAt(click, BoxOf(face), thumb)) {
            const behaviour::Point onChannel =
                behaviour::OnChannelLine(click, BoxOf(PartOf(trackbar, TBM_GETCHANNELRECT)));
            if (thumb.Contains(onChannel)) {
                SetFocus(trackbar);
                return 0;
            }
            lParam = MAKELPARAM(onChannel.x, onChannel.y);
        }
    }
    return DefSubclassProc(trackbar, message, wParam, lParam);
}

}  // namespace

void GiveTrackbarItsFace(HWND trackbar) { SetWindowSubclass(trackbar, &TrackbarFace, 0, 0); }

}  // namespace kestrane::panel
