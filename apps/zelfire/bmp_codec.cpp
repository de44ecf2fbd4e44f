// BMP, read and written by our own code in every build: uncompressed files with 1, 4 or 8 bits
// through a palette, 16 or 32 bits through colour masks, 24 bits as blue, green, red; bottom-up or
// top-down (negative height). The layout comes from probeImage, which has checked that every row
// lies inside the data; written files are 24-bit (32-bit with alpha, 8-bit grey for one plane).
#include <string.h>
#include <vector>
#include "apps/zelfire/image_files.h"

namespace {

uint32_t le16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// One channel through its mask, scaled to 0..255 (an empty mask reads as 0, or 255 for alpha).
struct Channel {
    uint32_t mask, shift, top;
};

Channel channelOf(uint32_t mask) {
    Channel c = {mask, 0, 0};
    if (!mask) return c;
    while (!(mask >> c.shift & 1)) c.shift++;
    c.top = mask >> c.shift;
    return c;
}

uint8_t channelValue(const Channel& c, uint32_t pixel, uint8_t empty) {
    if (!c.mask) return empty;
    uint32_t v = (pixel & c.mask) >> c.shift;
    return (uint8_t)(((uint64_t)v * 255 + c.top / 2) / c.top);
}

void put16(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

} // namespace

bool decodeBmp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize) {
    (void)size; // probeImage has checked every row against it
    (void)why, (void)whySize;
    const BmpLayout& b = probe.bmp;
    const int32_t width = (int32_t)probe.width, height = (int32_t)probe.height;
    uint8_t palette[256][3];
    memset(palette, 0, sizeof palette); // an index past the stored entries reads black
    for (uint32_t i = 0; i < b.paletteCount; i++) {
        const uint8_t* e = data + b.paletteOffset + (size_t)i * b.paletteEntry;
        palette[i][0] = e[2], palette[i][1] = e[1], palette[i][2] = e[0];
    }
    const Channel red = channelOf(b.masks[0]), green = channelOf(b.masks[1]), blue = channelOf(b.masks[2]),
                  alpha = channelOf(b.masks[3]);
    for (int32_t y = 0; y < height; y++) {
        int32_t stored = b.topDown ? y : height - 1 - y;
        const uint8_t* row = data + b.dataOffset + (size_t)stored * b.rowBytes;
        uint8_t* out = pixels + (size_t)y * (size_t)width * planes;
        for (int32_t x = 0; x < width; x++, out += planes) {
            uint8_t a = 255;
            if (b.bitCount <= 8) {
                uint32_t bit = (uint32_t)x * b.bitCount;
                uint32_t index = row[bit / 8] >> (8 - b.bitCount - bit % 8) & ((1u << b.bitCount) - 1);
                memcpy(out, palette[index], 3);
            } else if (b.bitCount == 24) {
                const uint8_t* p = row + (size_t)x * 3;
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
            } else {
                uint32_t v = b.bitCount == 16 ? le16(row + (size_t)x * 2) : le32(row + (size_t)x * 4);
                out[0] = channelValue(red, v, 0);
                out[1] = channelValue(green, v, 0);
                out[2] = channelValue(blue, v, 0);
                a = channelValue(alpha, v, 255);
            }
            if (planes == 4) out[3] = a;
        }
    }
    return true;
}

bool encodeBmp(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize) {
    const int32_t planes = image.planes;
    if (planes != 1 && planes != 3 && planes != 4) {
        snprintf(why, whySize, "BMP takes 1, 3 or 4 planes");
        return false;
    }
    // 8-bit grey through a palette, 24-bit, or 32-bit with a V4 header whose masks include alpha.
    const uint32_t bitCount = planes == 1 ? 8 : planes * 8;
    const uint32_t infoSize = planes == 4 ? 108 : 40, paletteBytes = planes == 1 ? 1024 : 0;
    const uint64_t rowBytes = ((uint64_t)image.width * bitCount + 31) / 32 * 4;
    const uint64_t dataOffset = 14 + infoSize + paletteBytes, fileSize = dataOffset + rowBytes * image.height;
    if (fileSize > 0xFFFFFFFFu) {
        snprintf(why, whySize, "the image is too large for a BMP file");
        return false;
    }
    uint8_t head[14 + 108 + 1024];
    memset(head, 0, sizeof head);
    head[0] = 'B', head[1] = 'M';
    put32(head + 2, (uint32_t)fileSize);
    put32(head + 10, (uint32_t)dataOffset);
    put32(head + 14, infoSize);
    put32(head + 18, (uint32_t)image.width);
    put32(head + 22, (uint32_t)image.height); // bottom-up, as most readers expect
    put16(head + 26, 1);
    put16(head + 28, bitCount);
    put32(head + 30, planes == 4 ? 3 : 0); // BI_BITFIELDS or BI_RGB
    put32(head + 34, (uint32_t)(rowBytes * image.height));
    put32(head + 38, 2835), put32(head + 42, 2835); // 72 dots per inch
    if (planes == 4) {
        put32(head + 54, 0x00FF0000), put32(head + 58, 0x0000FF00), put32(head + 62, 0x000000FF);
        put32(head + 66, 0xFF000000);
        memcpy(head + 70, "BGRs", 4); // LCS_sRGB, stored little-endian
    }
    if (planes == 1) {
        put32(head + 46, 256);
        for (int i = 0; i < 256; i++) head[54 + 4 * i] = head[55 + 4 * i] = head[56 + 4 * i] = (uint8_t)i;
    }
    if (!replacingWrite(out, head, (size_t)dataOffset)) return true; // the caller reports the write
    std::vector<uint8_t> row((size_t)rowBytes, 0);
    for (int32_t y = image.height - 1; y >= 0; y--) {
        const uint8_t* p = image.pixels + (size_t)y * (size_t)image.rowBytes;
        for (int32_t x = 0; x < image.width; x++, p += planes) {
            uint8_t* q = &row[(size_t)x * (bitCount / 8)];
            if (planes == 1) {
                q[0] = p[0];
            } else {
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
                if (planes == 4) q[3] = p[3];
            }
        }
        if (!replacingWrite(out, row.data(), row.size())) return true;
    }
    return true;
}
