// Windows bitmap files of the artwork: palette reduction for the 8-bit and 4-bit pictures and the
// file layout (BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER, colour table, bottom-up rows padded to
// four bytes), every field written little-endian.
#pragma once
#include <stdint.h>
#include <vector>
#include "tools/artgen/canvas.h"

namespace art {

struct IndexedImage {
    int width = 0, height = 0;
    std::vector<Rgb8> palette;  // entry 0 is the key colour
    std::vector<uint8_t> index; // top row first
};

// At most maxColours entries: the key colour keeps entry 0 and only key pixels map to it; the
// others share the remaining entries (exactly when they are few enough, else by median cut).
IndexedImage reducePalette(const RgbImage& img, Rgb8 key, int maxColours);

// A complete .bmp file of 24, 8 or 4 bits per pixel.
std::vector<uint8_t> encodeBmp(const RgbImage& img, int bitsPerPixel, Rgb8 key);

} // namespace art
