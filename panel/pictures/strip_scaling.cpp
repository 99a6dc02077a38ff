/*
 * Resizes a strip of equal cells by area averaging. AreaTaps works out, for one axis, which source
 * pixels each target pixel covers and with what share; ScaleCells does this once across a cell and
 * once down it, then reuses both tables for every cell. Because the tables hold positions within a
 * cell, no sum reaches into a neighbour.
 */
#include "panel/pictures/strip_scaling.h"

#include <algorithm>
#include <cmath>

namespace kestrane::panel::pictures {
namespace {

struct Tap {
    int source;
    double weight;
};

// For each of `to` target pixels, the source pixels among `from` that it
// covers and the share of each.
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    // From 3 pixels to 2 the span is 1.5: target 0 takes 2/3 of pixel 0 and 1/3 of pixel 1, target
    // 1 the reverse from pixels 1 and 2.
    const double span = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * span;
        const double end = begin + span;
        for (int j = static_cast<int>(std::floor(begin)); j < from && j < end; ++j) {
            const double overlap = std::min<double>(end, j + 1) - std::max<double>(begin, j);
            // Drops slivers that come from rounding in begin and end.
            if (overlap > 1e-9) taps[static_cast<std::size_t>(i)].push_back({j, overlap / span});
        }
    }
    return taps;
}

}  // namespace

Pixels ScaleCells(const Pixels& strip, int columns, int cellWidth, int cellHeight) {
    // At checks no bounds, so the buffer size is verified here; columns is tested before the
    // remainder divides by it.
    if (columns <= 0 || cellWidth <= 0 || cellHeight <= 0 || strip.height <= 0 || strip.width <= 0 ||
        strip.width % columns != 0 || strip.bgr.size() != static_cast<std::size_t>(strip.width) * strip.height * 3) {
        return {};
    }
    const int sourceCell = strip.width / columns;
    const auto across = AreaTaps(sourceCell, cellWidth);
    const auto down = AreaTaps(strip.height, cellHeight);

    Pixels out;
    out.width = columns * cellWidth;
    out.height = cellHeight;
    out.bgr.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    for (int cell = 0; cell < columns; ++cell) {
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                double sum[3] = {0, 0, 0};
                for (const Tap& row : down[static_cast<std::size_t>(y)]) {
                    for (const Tap& column : across[static_cast<std::size_t>(x)]) {
                        const std::uint8_t* p = strip.At(cell * sourceCell + column.source, row.source);
                        const double weight = row.weight * column.weight;
                        for (int c = 0; c < 3; ++c) sum[c] += p[c] * weight;
                    }
                }
                std::uint8_t* q = out.At(cell * cellWidth + x, y);
                for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
            }
        }
    }
    return out;
}

}  // namespace kestrane::panel::pictures
