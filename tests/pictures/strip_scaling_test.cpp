// Scaling the display's strips for a screen's dpi: whole cells,
// no pixel borrowed from a neighbouring cell, area averages in between.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "panel/pictures/strip_scaling.h"

namespace kestrane::panel::pictures {
namespace {

// A strip of grey levels (blue = green = red), rows top to bottom.
Pixels Grey(int width, int height, const std::vector<int>& levels) {
    // Nothing checks that the count of levels matches width x height, and the refusal test needs
    // that: it passes three levels for a 4 x 1 strip.
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    for (int level : levels) {
        for (int c = 0; c < 3; ++c) pixels.bgr.push_back(static_cast<std::uint8_t>(level));
    }
    return pixels;
}

// Reads the blue byte of each pixel, row by row, as the pixel's level. The channel checks don't
// stop the loop, so a tinted pixel fails the test while the full list is still returned for
// comparison.
std::vector<int> Levels(const Pixels& pixels) {
    std::vector<int> levels;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.At(x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
            levels.push_back(p[0]);
        }
    }
    return levels;
}

// width and height are the source strip's size in pixels, while cellWidth and cellHeight are the
// target size of one cell. So source holds width x height levels and expected holds columns x
// cellWidth x cellHeight.
struct Case {
    const char* name;
    int width, height;
    std::vector<int> source;
    int columns, cellWidth, cellHeight;
    std::vector<int> expected;
};

class ScaleCellsTest : public ::testing::TestWithParam<Case> {};

// In the "halved" case each target pixel covers a 2 x 2 block: (0 + 100 + 0 + 100) / 4 = 50 and
// (200 + 40 + 200 + 40) / 4 = 120.
TEST_P(ScaleCellsTest, GivesTheAreaAverages) {
    const Case& c = GetParam();
    const Pixels scaled = ScaleCells(Grey(c.width, c.height, c.source), c.columns, c.cellWidth, c.cellHeight);
    // A wrong size ends the test here, before the levels are compared, so the failure names the
    // dimension rather than two lists of different length.
    ASSERT_EQ(scaled.width, c.columns * c.cellWidth);
    ASSERT_EQ(scaled.height, c.cellHeight);
    EXPECT_EQ(Levels(scaled), c.expected);
}

// Averages worked out by hand: a target pixel of a 4 -> 3 reduction covers
// 4/3 of a source pixel, so the last one is (1/3 x 0 + 1 x 240) x 3/4 = 180.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleCellsTest,
    ::testing::Values(Case{"same size", 4, 1, {10, 20, 30, 40}, 2, 2, 1, {10, 20, 30, 40}},
                      Case{"doubled repeats pixels", 2, 1, {0, 200}, 1, 4, 2, {0, 0, 200, 200, 0, 0, 200, 200}},
                      Case{"four to three", 4, 1, {0, 0, 0, 240}, 1, 3, 1, {0, 0, 180}},
                      Case{"cells keep to themselves", 4, 1, {0, 0, 240, 240}, 2, 1, 1, {0, 240}},
                      Case{"cells keep to themselves when reduced unevenly",
                           8,
                           1,
                           {0, 0, 0, 0, 240, 240, 240, 240},
                           2,
                           3,
                           1,
                           {0, 0, 0, 240, 240, 240}},
                      Case{"rows averaged too", 1, 4, {0, 0, 0, 240}, 1, 1, 3, {0, 0, 180}},
                      Case{"halved", 4, 2, {0, 100, 200, 40, 0, 100, 200, 40}, 1, 2, 1, {50, 120}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "four
        // to three" becomes "four_to_three". Names must still differ after this replacement.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative values other than EOF,
            // which a signed char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Each case breaks one condition: a width that the columns divide, a positive column count, cell
// width and cell height, and as many pixels as the size claims. Refusal shows as an empty result
// of width 0.
TEST(ScaleCells, RefusesWhatDoesNotDivideIntoCells) {
    const struct {
        Pixels strip;
        int columns, cellWidth, cellHeight;
    } cases[] = {
        {Grey(5, 1, {1, 2, 3, 4, 5}), 2, 1, 1},  // 5 pixels in 2 columns
        {Grey(4, 1, {1, 2, 3, 4}), 0, 1, 1},    {Grey(4, 1, {1, 2, 3, 4}), 2, 0, 1},
        {Grey(4, 1, {1, 2, 3, 4}), 2, 1, 0},    {Grey(4, 1, {1, 2, 3}), 2, 1, 1},  // fewer pixels than the size says
    };
    for (const auto& c : cases) {
        const Pixels scaled = ScaleCells(c.strip, c.columns, c.cellWidth, c.cellHeight);
        EXPECT_EQ(scaled.width, 0);
        EXPECT_TRUE(scaled.bgr.empty());
    }
}

// Grey strips can't reveal swapped or mixed channels, so this one has a red value that differs
// from blue and green.
TEST(ScaleCells, KeepsEachColourChannel) {
    Pixels strip;
    strip.width = 2;
    strip.height = 1;
    strip.bgr = {255, 255, 0, 255, 255, 0};  // cyan, blue first
    const Pixels scaled = ScaleCells(strip, 1, 3, 3);
    // One column of 3 x 3 pixels at three bytes each gives 27. The loop below reads up to i + 2,
    // so it relies on this size.
    ASSERT_EQ(scaled.bgr.size(), 27u);
    for (std::size_t i = 0; i < scaled.bgr.size(); i += 3) {
        EXPECT_EQ(scaled.bgr[i], 255);
        EXPECT_EQ(scaled.bgr[i + 1], 255);
        EXPECT_EQ(scaled.bgr[i + 2], 0);
    }
}

}  // namespace
}  // namespace kestrane::panel::pictures
