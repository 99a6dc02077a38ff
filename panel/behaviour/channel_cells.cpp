/*
 * Maps display elements and channel characters to picture cells through the form's constants.
 */
#include "panel/behaviour/channel_cells.h"

#include <algorithm>

#include "panel/form/form_description.h"

namespace kestrane::panel::behaviour {

Cell BuiltCell(int element) {
    if (element == form::kDecimalPointElement) return {Strip::kPunctuation, form::kDecimalPointCell};
    return {Strip::kDigits, 0};
}

std::vector<Cell> ChannelCells(std::string_view channelText, int elementCount) {
    // A negative count becomes 0 before the cast, which would turn it into a huge size.
    const auto elements = static_cast<std::size_t>(std::max(elementCount, 0));
    // "12" over 3 elements draws cells 1 and 2 only.
    const std::size_t drawn = std::min(channelText.size(), elements);
    std::vector<Cell> cells;
    for (std::size_t position = 0; position < drawn; ++position) {
        cells.push_back({Strip::kDigits, form::DigitCell(channelText[position])});
    }
    return cells;
}

}  // namespace kestrane::panel::behaviour
