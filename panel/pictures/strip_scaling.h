// Resampling of a picture strip to the screen's resolution, cell by cell, so
// no cell borrows a pixel from its neighbour. No toolkit: plain pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrane::panel::pictures {

// 24-bit pixels, rows top to bottom, three bytes a pixel in blue, green, red
// order, no row padding.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;

    std::uint8_t* At(int x, int y) { return &bgr[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &bgr[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Each of the strip's `columns` equal cells scaled to cellWidth x cellHeight
// by area averaging: every target pixel is the mean of the source area it
// covers. Whole-number enlargements repeat pixels exactly; reductions blend
// at most one pixel along each edge. Returns an empty picture when the strip
// does not divide into the columns or a size is not positive.
Pixels ScaleCells(const Pixels& strip, int columns, int cellWidth, int cellHeight);

}  // namespace kestrane::panel::pictures
