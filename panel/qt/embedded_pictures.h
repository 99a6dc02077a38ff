// The panel's pictures as pixel tables in the program, written by the build
// (kestrane-embed-pictures) from the committed pictures.
#pragma once

#include <cstdint>

namespace kestrane::panel {

struct EmbeddedPicture {
    const char* resourcePath;  // the picture's path among the resources, e.g. ":/pictures/digits.png"
    int width;
    int height;
    const std::uint32_t* pixels;  // 0xffRRGGBB, rows top to bottom, width pixels a row
};

extern const EmbeddedPicture kEmbeddedPictures[];
extern const int kEmbeddedPictureCount;

}  // namespace kestrane::panel
