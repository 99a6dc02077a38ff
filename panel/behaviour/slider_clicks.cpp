/*
 * Tests clicks against the slider's boxes and moves them onto the channel's middle height.
 */
#include "panel/behaviour/slider_clicks.h"

#include <algorithm>

namespace kestrane::panel::behaviour {

bool StepsAt(Point click, const Box& face, const Box& thumb) { return face.Contains(click) && !thumb.Contains(click); }

Point OnChannelLine(Point click, const Box& channel) {
    // Right is exclusive: 10 to 110 allows x up to 109. The max keeps clamp's bounds in order for
    // an empty channel.
    return {std::clamp(click.x, channel.left, std::max(channel.left, channel.right - 1)),
            (channel.top + channel.bottom) / 2};
}

}  // namespace kestrane::panel::behaviour
