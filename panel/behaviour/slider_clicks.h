// How the fine-tuning slider answers the mouse in both windows, as a Windows
// trackbar does: a left click anywhere on its face away from the thumb (the
// channel line, the tick marks, the margins) steps one position toward the
// click, never jumping to the clicked value; other buttons do nothing.
#pragma once

namespace kestrane::panel::behaviour {

struct Point {
    int x;
    int y;
};

// Right and bottom are exclusive.
struct Box {
    int left;
    int top;
    int right;
    int bottom;

    constexpr bool Contains(Point point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
};

enum class MouseButton { kLeft, kMiddle, kRight };

// The one button that steps; the others do nothing.
inline constexpr MouseButton kSteppingButton = MouseButton::kLeft;

// True where a click of the stepping button steps the slider: on the face,
// off the thumb.
bool StepsAt(Point click, const Box& face, const Box& thumb);

// For a slider that steps only on clicks on its channel line: the place on
// the line that stands for a stepping click, straight across from it (at the
// line's nearer end beyond the ends). Where that place is on the thumb the
// click has no way to go and steps nothing.
Point OnChannelLine(Point click, const Box& channel);

}  // namespace kestrane::panel::behaviour
