// Geometry of the channel display's artwork: the seven segments of a digit
// cell, the marks of the punctuation cells, the lit-segment table and the
// colours.  The picture generator draws from these numbers and the picture
// tests check the committed strips against them, so this file is the one
// place where a segment's outline is defined.
//
// Plain C++ on purpose (no Qt types): it is shared by the generator, the
// tests and anything else that wants to know where a segment lies.
//
// Coordinates are in device pixels of the strip being drawn, relative to the
// top left corner of the cell, measured on pixel edges: the pixel (x, y)
// covers [x, x + 1) x [y, y + 1) and its centre is (x + 0.5, y + 0.5).
// At scale 1 a digit cell is 36 x 54 pixels; at scale 2 (the "@2x" strips)
// every number is doubled, so the outlines are the same at twice the
// resolution.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kestrane::panel::pictures {

// ---------------------------------------------------------------- strips

inline constexpr int kDigitCellWidth = 36;   // at scale 1
inline constexpr int kDigitCellHeight = 54;  // at scale 1
inline constexpr int kDigitCellCount = 11;   // digits 0..9, then the blank digit
inline constexpr int kBlankDigitCell = 10;

inline constexpr int kPunctuationCellWidth = 10;  // at scale 1
inline constexpr int kPunctuationCellHeight = kDigitCellHeight;
inline constexpr int kPunctuationCellCount = 8;

// The two resolutions drawn: 1 for the plain strips, 2 for the "@2x" ones.
inline constexpr std::array<int, 2> kScales = {1, 2};

inline constexpr int DigitStripWidth(int scale) { return kDigitCellCount * kDigitCellWidth * scale; }
inline constexpr int DigitStripHeight(int scale) { return kDigitCellHeight * scale; }
inline constexpr int PunctuationStripWidth(int scale) { return kPunctuationCellCount * kPunctuationCellWidth * scale; }
inline constexpr int PunctuationStripHeight(int scale) { return kPunctuationCellHeight * scale; }

// ---------------------------------------------------------------- colours

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kLitColour = {0, 255, 255};     // a lit segment
inline constexpr Rgb kHatchColour = {0, 72, 72};     // the lines of an unlit segment
inline constexpr Rgb kBackgroundColour = {0, 0, 0};  // everything else

// Unlit segments are hatched with diagonal lines running from bottom left to
// top right: the pixel (x, y) of a cell (cell-relative, device pixels) is a
// hatch line pixel when (x + y) mod period < width.  Between the lines the
// segment stays black.
struct Hatch {
    int period;
    int width;
};

inline constexpr Hatch HatchFor(int scale) { return scale > 1 ? Hatch{6, 2} : Hatch{3, 1}; }

inline constexpr bool IsHatchPixel(int x, int y, int scale) {
    const Hatch hatch = HatchFor(scale);
    return (x + y) % hatch.period < hatch.width;
}

// ---------------------------------------------------------------- shapes

struct Point {
    double x;
    double y;
};

// A closed convex outline of up to eight corners, and a point well inside it.
struct Shape {
    std::array<Point, 8> corners{};
    std::size_t cornerCount = 0;
    Point centre{};
};

namespace detail {

// The design grid of a digit cell at scale 1.  The vertical segments stand on
// the centre lines x = kLeft and x = kRight, the horizontal ones on y = kTop,
// kMiddle and kBottom; each segment is 2 * kHalfThickness thick and ends in a
// point.  kGap shortens every segment at both ends so that neighbours are
// parted by a thin black seam.
//
// The slanted edges all run at 45 degrees.  With the grid on whole pixels and
// kGap and kDotBevel a quarter off a half pixel, no slanted edge passes
// through a pixel centre at either scale, so the outlines rasterise the same
// on their left and right sides whatever the rasteriser's tie rule.
inline constexpr double kLeft = 7.0;
inline constexpr double kRight = 29.0;
inline constexpr double kTop = 6.0;
inline constexpr double kMiddle = 27.0;
inline constexpr double kBottom = 48.0;
inline constexpr double kHalfThickness = 3.0;
inline constexpr double kGap = 1.25;

// Punctuation marks: centred on x = kMarkX, 2 * kHalfThickness wide, with
// corners bevelled by kDotBevel.
inline constexpr double kMarkX = 5.0;
inline constexpr double kDotBevel = 1.25;
inline constexpr double kColonOffset = 9.0;  // from kMiddle to each colon dot
inline constexpr double kBarInset = 0.25;    // keeps the bar's tips off pixel centres

// A horizontal bar with pointed ends, tips at (x0, y) and (x1, y).
inline constexpr Shape HorizontalSegment(double x0, double x1, double y, double h) {
    Shape s;
    s.corners = {{{x0, y}, {x0 + h, y - h}, {x1 - h, y - h}, {x1, y}, {x1 - h, y + h}, {x0 + h, y + h}}};
    s.cornerCount = 6;
    s.centre = {(x0 + x1) / 2.0, y};
    return s;
}

// A vertical bar with pointed ends, tips at (x, y0) and (x, y1).
inline constexpr Shape VerticalSegment(double x, double y0, double y1, double h) {
    Shape s;
    s.corners = {{{x, y0}, {x + h, y0 + h}, {x + h, y1 - h}, {x, y1}, {x - h, y1 - h}, {x - h, y0 + h}}};
    s.cornerCount = 6;
    s.centre = {x, (y0 + y1) / 2.0};
    return s;
}

// A square dot of side 2h centred on (x, y) with its corners cut by bevel.
inline constexpr Shape Dot(double x, double y, double h, double bevel) {
    Shape s;
    s.corners = {{{x - h + bevel, y - h},
                  {x + h - bevel, y - h},
                  {x + h, y - h + bevel},
                  {x + h, y + h - bevel},
                  {x + h - bevel, y + h},
                  {x - h + bevel, y + h},
                  {x - h, y + h - bevel},
                  {x - h, y - h + bevel}}};
    s.cornerCount = 8;
    s.centre = {x, y};
    return s;
}

inline constexpr Shape Scaled(Shape s, int scale) {
    for (std::size_t i = 0; i < s.cornerCount; ++i) {
        s.corners[i].x *= scale;
        s.corners[i].y *= scale;
    }
    s.centre.x *= scale;
    s.centre.y *= scale;
    return s;
}

}  // namespace detail

// ---------------------------------------------------------------- digits

// The seven segments, in the usual order: a top, b upper right, c lower
// right, d bottom, e lower left, f upper left, g middle.
enum class Segment : std::uint8_t { a, b, c, d, e, f, g };
inline constexpr int kSegmentCount = 7;
inline constexpr std::array<Segment, kSegmentCount> kSegments = {Segment::a, Segment::b, Segment::c, Segment::d,
                                                                 Segment::e, Segment::f, Segment::g};

inline constexpr char SegmentName(Segment segment) { return static_cast<char>('a' + static_cast<int>(segment)); }

inline constexpr std::uint8_t SegmentBit(Segment segment) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(segment));
}

// Lit segments of each digit cell, one bit per segment (bit 0 = a).
inline constexpr std::array<std::uint8_t, kDigitCellCount> kLitSegments = [] {
    using enum Segment;
    constexpr auto bits = [](std::initializer_list<Segment> lit) {
        std::uint8_t mask = 0;
        for (Segment s : lit) mask = static_cast<std::uint8_t>(mask | SegmentBit(s));
        return mask;
    };
    return std::array<std::uint8_t, kDigitCellCount>{
        bits({a, b, c, d, e, f}),     // 0
        bits({b, c}),                 // 1
        bits({a, b, d, e, g}),        // 2
        bits({a, b, c, d, g}),        // 3
        bits({b, c, f, g}),           // 4
        bits({a, c, d, f, g}),        // 5
        bits({a, c, d, e, f, g}),     // 6
        bits({a, b, c}),              // 7
        bits({a, b, c, d, e, f, g}),  // 8
        bits({a, b, c, d, f, g}),     // 9
        bits({}),                     // 10, the blank digit
    };
}();

inline constexpr bool IsLit(int cell, Segment segment) {
    return cell >= 0 && cell < kDigitCellCount &&
           (kLitSegments[static_cast<std::size_t>(cell)] & SegmentBit(segment)) != 0;
}

// The outline of one segment of a digit cell at the given scale.
inline constexpr Shape SegmentShape(Segment segment, int scale) {
    using namespace detail;
    const double h = kHalfThickness;
    const double x0 = kLeft + kGap;
    const double x1 = kRight - kGap;
    Shape s;
    switch (segment) {
        case Segment::a: s = HorizontalSegment(x0, x1, kTop, h); break;
        case Segment::b: s = VerticalSegment(kRight, kTop + kGap, kMiddle - kGap, h); break;
        case Segment::c: s = VerticalSegment(kRight, kMiddle + kGap, kBottom - kGap, h); break;
        case Segment::d: s = HorizontalSegment(x0, x1, kBottom, h); break;
        case Segment::e: s = VerticalSegment(kLeft, kMiddle + kGap, kBottom - kGap, h); break;
        case Segment::f: s = VerticalSegment(kLeft, kTop + kGap, kMiddle - kGap, h); break;
        case Segment::g: s = HorizontalSegment(x0, x1, kMiddle, h); break;
    }
    return Scaled(s, scale);
}

// ---------------------------------------------------------------- punctuation

// The four marks of the punctuation strip.  Cell 2k shows mark k lit and
// cell 2k + 1 the same mark unlit.
enum class Mark : std::uint8_t { BottomDot, Colon, TopDot, Bar };
inline constexpr int kMarkCount = 4;

inline constexpr Mark MarkOfCell(int cell) { return static_cast<Mark>(cell / 2); }
inline constexpr bool IsMarkLit(int cell) { return cell % 2 == 0; }

// The one or two shapes that make up a mark.
struct MarkShapes {
    std::array<Shape, 2> shapes{};
    std::size_t count = 0;
};

inline constexpr MarkShapes MarkShape(Mark mark, int scale) {
    using namespace detail;
    const double h = kHalfThickness;
    MarkShapes m;
    switch (mark) {
        case Mark::BottomDot:  // the decimal point, at the height of segment d
            m.shapes[0] = Dot(kMarkX, kBottom, h, kDotBevel);
            m.count = 1;
            break;
        case Mark::Colon:
            m.shapes[0] = Dot(kMarkX, kMiddle - kColonOffset, h, kDotBevel);
            m.shapes[1] = Dot(kMarkX, kMiddle + kColonOffset, h, kDotBevel);
            m.count = 2;
            break;
        case Mark::TopDot:  // at the height of segment a
            m.shapes[0] = Dot(kMarkX, kTop, h, kDotBevel);
            m.count = 1;
            break;
        case Mark::Bar:  // from the top edge of segment a to the bottom edge of segment d
            m.shapes[0] = VerticalSegment(kMarkX, kTop - h + kBarInset, kBottom + h - kBarInset, h);
            m.count = 1;
            break;
    }
    for (std::size_t i = 0; i < m.count; ++i) m.shapes[i] = Scaled(m.shapes[i], scale);
    return m;
}

}  // namespace kestrane::panel::pictures
