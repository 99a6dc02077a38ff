// Which picture cell each element of the channel display shows: the cells
// the display is built with, and those a channel text draws. The windows
// only cut the cells and set them.
#pragma once

#include <string_view>
#include <vector>

namespace kestrane::panel::behaviour {

enum class Strip { kDigits, kPunctuation };

struct Cell {
    Strip strip;
    int index;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// What element i shows once the display is built: digit 0, and the lit
// decimal point on the point's element.
Cell BuiltCell(int element);

// The digit cells a channel text draws, one for each of its first
// characters, over at most elementCount elements; the elements after them
// keep what they show.
std::vector<Cell> ChannelCells(std::string_view channelText, int elementCount);

}  // namespace kestrane::panel::behaviour
