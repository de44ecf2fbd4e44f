// Median-cut palette reduction and the .bmp writer.
#include "tools/artgen/bmpfile.h"
#include <algorithm>

namespace art {

// Packs a colour as 0xRRGGBB, so numeric order sorts by red, then green, then blue, and equal
// colours compare equal as integers.
static uint32_t pack(Rgb8 c) { return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b; }
static Rgb8 unpack(uint32_t v) { return Rgb8{(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }
// Channel 0 is red, 1 green and 2 blue, read from the packed form; for example, channel(0x123456,
// 1) shifts right by 8 and gives 0x34.
static int channel(uint32_t v, int ch) { return (int)(v >> (16 - 8 * ch)) & 0xFF; }

// One distinct non-key colour and the number of pixels that carry it; these counts weight every
// mean and every error below.
struct ColourCount {
    uint32_t colour;
    uint32_t count;
};

// Half-open range [begin, end) into the colour list; boxes never overlap, and together they cover
// the whole list.
struct Box {
    size_t begin, end; // range of the colour list
};

// Weighted squared error of a box around its mean, and the channel with the widest spread.
static double boxError(const std::vector<ColourCount>& list, const Box& b, int* widest) {
    // For each channel this computes the weighted spread sum(w v²) - (sum(w v))² / n. total adds
    // up all three, and widest reports the channel with the largest spread; because the comparison
    // is strict, a tie keeps the earlier channel.
    double best = -1.0, total = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        double n = 0.0, sum = 0.0, sum2 = 0.0;
        for (size_t i = b.begin; i < b.end; ++i) {
            double v = channel(list[i].colour, ch), w = list[i].count;
            n += w;
            sum += v * w;
            sum2 += v * v * w;
        }
        double err = sum2 - sum * sum / n;
        total += err;
        if (err > best) {
            best = err;
            *widest = ch;
        }
    }
    return total;
}

static Rgb8 boxMean(const std::vector<ColourCount>& list, const Box& b) {
    uint64_t n = 0, s[3] = {0, 0, 0};
    for (size_t i = b.begin; i < b.end; ++i) {
        n += list[i].count;
        for (int ch = 0; ch < 3; ++ch) s[ch] += (uint64_t)channel(list[i].colour, ch) * list[i].count;
    }
    // Weighted mean rounded to nearest by adding n/2 before dividing; for example, a sum of 5 over
    // n = 2 gives (5 + 1) / 2 = 3.
    return Rgb8{(uint8_t)((s[0] + n / 2) / n), (uint8_t)((s[1] + n / 2) / n), (uint8_t)((s[2] + n / 2) / n)};
}

// Splits the box with the largest weighted error along its widest channel, again and again, until
// boxesWanted boxes exist or no box holds two colours. Each box then becomes one palette colour,
// its weighted mean.
static std::vector<Rgb8> medianCut(std::vector<ColourCount> list, size_t boxesWanted) {
    std::vector<Box> boxes{Box{0, list.size()}};
    while (boxes.size() < boxesWanted) {
        size_t pick = boxes.size();
        int pickChannel = 0;
        double pickError = 0.0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A box holding one colour cannot be split; skipping it also keeps its zero error out
            // of the choice.
            if (boxes[i].end - boxes[i].begin < 2) continue;
            int ch = 0;
            double e = boxError(list, boxes[i], &ch);
            if (e > pickError) {
                pickError = e;
                pick = i;
                pickChannel = ch;
            }
        }
        if (pick == boxes.size()) break; // every box holds a single colour
        Box b = boxes[pick];
        // Colours in the list are distinct, so breaking ties by the packed value makes the order
        // total. The result then does not depend on how std::sort treats equal keys, and the
        // output repeats byte for byte.
        std::sort(list.begin() + (long)b.begin, list.begin() + (long)b.end,
                  [pickChannel](const ColourCount& x, const ColourCount& y) {
                      int cx = channel(x.colour, pickChannel), cy = channel(y.colour, pickChannel);
                      return cx != cy ? cx < cy : x.colour < y.colour;
                  });
        uint64_t total = 0, run = 0;
        for (size_t i = b.begin; i < b.end; ++i) total += list[i].count;
        // Cuts at the first position where the running pixel count reaches half the box's total,
        // but never past end - 1, so both halves keep at least one colour. Example: counts 1, 1, 5
        // (total 7) never reach half before the last colour, so the cut lands at begin + 2 and the
        // heavy colour is split off alone.
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            run += list[i].count;
            cut = i + 1;
            if (2 * run >= total) break;
        }
        boxes[pick] = Box{b.begin, cut};
        boxes.push_back(Box{cut, b.end});
    }
    std::vector<Rgb8> out;
    for (const Box& b : boxes) out.push_back(boxMean(list, b));
    return out;
}

// Counts the distinct non-key colours and fills entries 1 onward, either with those colours
// directly or with median-cut means. It then maps every pixel through a lookup keyed by its
// colour.
IndexedImage reducePalette(const RgbImage& img, Rgb8 key, int maxColours) {
    IndexedImage out;
    out.width = img.width;
    out.height = img.height;
    size_t n = (size_t)img.width * img.height;
    uint32_t keyPacked = pack(key);
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = pack(Rgb8{img.rgb[i * 3], img.rgb[i * 3 + 1], img.rgb[i * 3 + 2]});
        if (c != keyPacked) colours.push_back(c);
    }
    // Sorting and then merging runs leaves the list in ascending packed order, which the
    // lower_bound lookup at the end depends on.
    std::sort(colours.begin(), colours.end());
    std::vector<ColourCount> list;
    for (uint32_t c : colours) {
        if (!list.empty() && list.back().colour == c) ++list.back().count;
        else list.push_back(ColourCount{c, 1});
    }
    out.palette.push_back(key);
    // Entry 0 is reserved, so only maxColours - 1 entries remain for drawn colours; at 16 colours,
    // up to 15 distinct colours go in exactly.
    if (list.size() <= (size_t)maxColours - 1) {
        for (const ColourCount& cc : list) out.palette.push_back(unpack(cc.colour));
    } else {
        for (Rgb8 c : medianCut(list, (size_t)maxColours - 1)) {
            // A box mean can land on the key colour; nudging red by one keeps entry 0 unique to
            // key pixels.
            if (pack(c) == keyPacked) c.r = (uint8_t)(c.r < 255 ? c.r + 1 : c.r - 1);
            out.palette.push_back(c);
        }
    }
    // Nearest entry other than the key, first one on ties; remembered per distinct colour.
    std::vector<uint32_t> seen;
    std::vector<uint8_t> seenIndex;
    for (const ColourCount& cc : list) {
        Rgb8 c = unpack(cc.colour);
        int best = 1;
        long bestD = -1;
        // The search starts at entry 1, so no drawn pixel maps to the key entry, even when the key
        // is its nearest colour.
        for (size_t e = 1; e < out.palette.size(); ++e) {
            long dr = c.r - out.palette[e].r, dg = c.g - out.palette[e].g, db = c.b - out.palette[e].b;
            long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = (int)e;
            }
        }
        seen.push_back(cc.colour);
        seenIndex.push_back((uint8_t)best);
    }
    // Key pixels keep the 0 written here; every other pixel colour is found in seen, because seen
    // holds every non-key colour of the image.
    out.index.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = pack(Rgb8{img.rgb[i * 3], img.rgb[i * 3 + 1], img.rgb[i * 3 + 2]});
        if (c == keyPacked) continue;
        size_t at = (size_t)(std::lower_bound(seen.begin(), seen.end(), c) - seen.begin());
        out.index[i] = seenIndex[at];
    }
    return out;
}

static void put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back((uint8_t)v);
    f.push_back((uint8_t)(v >> 8));
}
static void put32(std::vector<uint8_t>& f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

std::vector<uint8_t> encodeBmp(const RgbImage& img, int bitsPerPixel, Rgb8 key) {
    const uint32_t fileHeaderSize = 14, infoHeaderSize = 40;
    // A 24-bit file has no colour table; 8-bit and 4-bit files always write a full table of 256 or
    // 16 entries.
    uint32_t paletteEntries = bitsPerPixel == 8 ? 256 : (bitsPerPixel == 4 ? 16 : 0);
    // Rows are padded to a multiple of four bytes. A width of 5 at 4 bits gives (20 + 31) / 32 * 4
    // = 4 bytes; at 24 bits it gives (120 + 31) / 32 * 4 = 16 bytes, which is 15 of data and 1 of
    // padding.
    uint32_t rowBytes = (uint32_t)((img.width * bitsPerPixel + 31) / 32 * 4);
    uint32_t imageBytes = rowBytes * (uint32_t)img.height;
    uint32_t offBits = fileHeaderSize + infoHeaderSize + paletteEntries * 4;
    std::vector<uint8_t> f;
    f.reserve(offBits + imageBytes);
    // BITMAPFILEHEADER
    f.push_back('B');
    f.push_back('M');
    put32(f, offBits + imageBytes); // bfSize
    put16(f, 0);                    // bfReserved1
    put16(f, 0);                    // bfReserved2
    put32(f, offBits);              // bfOffBits
    // BITMAPINFOHEADER
    put32(f, infoHeaderSize);          // biSize
    put32(f, (uint32_t)img.width);     // biWidth
    put32(f, (uint32_t)img.height);    // biHeight, positive: bottom row first
    put16(f, 1);                       // biPlanes
    put16(f, (uint32_t)bitsPerPixel);  // biBitCount
    put32(f, 0);                       // biCompression BI_RGB
    put32(f, imageBytes);              // biSizeImage
    put32(f, 2835);                    // biXPelsPerMeter (72 dpi)
    put32(f, 2835);                    // biYPelsPerMeter
    put32(f, paletteEntries);          // biClrUsed
    put32(f, 0);                       // biClrImportant
    IndexedImage indexed;
    if (paletteEntries) {
        indexed = reducePalette(img, key, (int)paletteEntries);
        // Each table entry is stored as blue, green, red, zero; entries past the reduced palette
        // are filled with black.
        for (uint32_t e = 0; e < paletteEntries; ++e) {
            Rgb8 c = e < indexed.palette.size() ? indexed.palette[e] : Rgb8{0, 0, 0};
            f.push_back(c.b);
            f.push_back(c.g);
            f.push_back(c.r);
            f.push_back(0);
        }
    }
    // Rows are written bottom row first, to match the positive height in the header.
    for (int y = img.height - 1; y >= 0; --y) {
        size_t rowStart = f.size();
        for (int x = 0; x < img.width; ++x) {
            size_t i = (size_t)y * img.width + x;
            if (bitsPerPixel == 24) {
                f.push_back(img.rgb[i * 3 + 2]);
                f.push_back(img.rgb[i * 3 + 1]);
                f.push_back(img.rgb[i * 3]);
            } else if (bitsPerPixel == 8) {
                f.push_back(indexed.index[i]);
            } else if (x % 2 == 0) {
                f.push_back((uint8_t)(indexed.index[i] << 4)); // first pixel in the high nibble
            } else {
                // The second pixel of a pair fills the low nibble of the byte pushed for the
                // first; with an odd width, the last byte's low nibble stays zero.
                f.back() |= indexed.index[i] & 0x0F;
            }
        }
        while (f.size() - rowStart < rowBytes) f.push_back(0);
    }
    return f;
}

} // namespace art
