// The fine-tuning slider's face on a Windows trackbar, by the slider's
// click-to-step rule (panel/behaviour/slider_clicks.h). The trackbar itself
// (Wine's at least) steps only on clicks on its channel line and ignores
// those on its tick marks and margins.
#pragma once

#include <windows.h>

namespace kestrane::panel {

// Subclasses the trackbar so that every stepping click is handed on as one
// on its channel line.
void GiveTrackbarItsFace(HWND trackbar);

}  // namespace kestrane::panel
