// Animated GIF output, our own encoder so that every build writes the same bytes. Each frame gets
// a palette of its own, made from the pixels it stores: the exact colours when there are few
// enough, otherwise a median cut of them, without any dithering. From the second frame on only
// the rectangle around the pixels that changed is stored, and the pixels in it that did not change
// are transparent, so the previous frame shows through; a still background costs nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "safewrite/file_replace.h"

namespace {

// Colours are grouped into bins of 6 bits per channel before the median cut.
enum { binBits = 6, binCount = 1 << (3 * binBits) };
// A pixel whose colour moved from what the viewer shows by at most this much in each channel is
// left transparent: fire that flickers by a shade then costs nothing, and no error adds up, as the
// comparison is with what is shown.
enum { unchangedTolerance = 8 };
// LZW codes are at most 12 bits wide (GIF89a).
enum { lzwMaxCode = 4095, lzwHashSize = 8192 };

struct Rgb {
    uint8_t r, g, b;
};

struct BinEntry {
    uint32_t bin, weight;
    Rgb mean;
};

struct Box {
    uint32_t begin, end; // entries [begin, end)
    double score;        // the weighted spread along `axis`; 0 = cannot be split
    int axis;
};

} // namespace

struct GifWriter {
    ReplacingFile file;
    std::string path;
    int32_t width, height;
    bool started;
    std::vector<uint8_t> previous; // the last frame as given
    std::vector<uint8_t> shown;    // what a viewer shows after the last frame
    std::vector<uint8_t> changed;  // 1 for each pixel of this frame that is stored
    std::vector<uint8_t> indices;  // the stored rectangle, one colour index a pixel
    // Quantiser: pixel count and colour sums per bin, the bins in use, a bin's palette index.
    std::vector<uint32_t> count;
    std::vector<uint64_t> sumR, sumG, sumB;
    std::vector<uint8_t> binIndex;
    std::vector<uint32_t> used;
    std::vector<BinEntry> entries;
    // Exact colours while there are at most 256 of them (open addressing, 0 = empty).
    uint32_t exactKeys[1024];
    uint8_t exactIndex[1024];
    int exactCount;
    // LZW: code of (prefix, next index), hashed.
    uint32_t hashKeys[lzwHashSize];
    uint16_t hashCodes[lzwHashSize];
    // Bits waiting to be written, and the current data sub-block.
    uint32_t bitBuffer;
    int bitCount;
    uint8_t block[256];
    int blockLength;
};

namespace {

void put(GifWriter* g, const void* bytes, size_t size) { replacingWrite(&g->file, bytes, size); }

void put16(GifWriter* g, uint32_t v) {
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    put(g, b, 2);
}

uint32_t binOf(const uint8_t* p) {
    return (uint32_t)(p[0] >> (8 - binBits)) << (2 * binBits) | (uint32_t)(p[1] >> (8 - binBits)) << binBits |
           (uint32_t)(p[2] >> (8 - binBits));
}

uint32_t keyOf(const uint8_t* p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }

// Remembers an exact colour; false once there are more than `limit`.
bool noteExact(GifWriter* g, const uint8_t* p, int limit) {
    if (g->exactCount > limit) return false;
    uint32_t key = keyOf(p) + 1;
    uint32_t h = (key * 2654435761u) >> 22; // 10 bits
    while (g->exactKeys[h] != 0) {
        if (g->exactKeys[h] == key) return true;
        h = (h + 1) & 1023;
    }
    g->exactKeys[h] = key;
    g->exactCount++;
    return g->exactCount <= limit;
}

uint8_t exactIndexOf(const GifWriter* g, const uint8_t* p) {
    uint32_t key = keyOf(p) + 1;
    uint32_t h = (key * 2654435761u) >> 22;
    while (g->exactKeys[h] != key) h = (h + 1) & 1023;
    return g->exactIndex[h];
}

uint8_t channel(const Rgb& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// The axis along which the box's colours spread most, weighted by their pixel counts.
void scoreBox(const std::vector<BinEntry>& e, Box* box) {
    box->score = 0;
    box->axis = 0;
    if (box->end - box->begin < 2) return;
    for (int axis = 0; axis < 3; axis++) {
        uint64_t w = 0, s = 0, s2 = 0;
        for (uint32_t i = box->begin; i < box->end; i++) {
            uint64_t v = channel(e[i].mean, axis);
            w += e[i].weight, s += (uint64_t)e[i].weight * v, s2 += (uint64_t)e[i].weight * v * v;
        }
        // Weight times variance; in double, whose rounding is the same in every build.
        double spread = (double)s2 - (double)s * (double)s / (double)w;
        if (spread > box->score) box->score = spread, box->axis = axis;
    }
}

// Median cut of the entries into at most `limit` boxes; each box's weighted mean goes into the
// palette and each bin learns its box's index.
int medianCut(GifWriter* g, int limit, Rgb* palette) {
    std::vector<BinEntry>& e = g->entries;
    std::vector<Box> boxes;
    boxes.push_back(Box{0, (uint32_t)e.size(), 0, 0});
    scoreBox(e, &boxes[0]);
    while ((int)boxes.size() < limit) {
        size_t best = 0;
        for (size_t i = 1; i < boxes.size(); i++)
            if (boxes[i].score > boxes[best].score) best = i;
        Box box = boxes[best];
        if (box.score == 0) break;
        const int axis = box.axis;
        std::sort(e.begin() + box.begin, e.begin() + box.end, [axis](const BinEntry& a, const BinEntry& b) {
            uint8_t va = channel(a.mean, axis), vb = channel(b.mean, axis);
            return va != vb ? va < vb : a.bin < b.bin;
        });
        uint64_t total = 0, half = 0;
        for (uint32_t i = box.begin; i < box.end; i++) total += e[i].weight;
        uint32_t cut = box.begin + 1;
        for (uint32_t i = box.begin; i + 1 < box.end; i++) {
            half += e[i].weight;
            cut = i + 1;
            if (half * 2 >= total) break;
        }
        Box low = {box.begin, cut, 0, 0}, high = {cut, box.end, 0, 0};
        scoreBox(e, &low);
        scoreBox(e, &high);
        boxes[best] = low;
        boxes.push_back(high);
    }
    for (size_t i = 0; i < boxes.size(); i++) {
        uint64_t w = 0, r = 0, gr = 0, b = 0;
        for (uint32_t k = boxes[i].begin; k < boxes[i].end; k++) {
            const BinEntry& x = e[k];
            w += x.weight, r += (uint64_t)x.weight * x.mean.r, gr += (uint64_t)x.weight * x.mean.g,
                b += (uint64_t)x.weight * x.mean.b;
            g->binIndex[x.bin] = (uint8_t)i;
        }
        palette[i] = Rgb{(uint8_t)((r + w / 2) / w), (uint8_t)((gr + w / 2) / w), (uint8_t)((b + w / 2) / w)};
    }
    return (int)boxes.size();
}

// --- LZW, variable code width from minCodeSize + 1 to 12 bits, in sub-blocks of up to 255 bytes.

void flushBlock(GifWriter* g) {
    if (g->blockLength == 0) return;
    uint8_t length = (uint8_t)g->blockLength;
    put(g, &length, 1);
    put(g, g->block, (size_t)g->blockLength);
    g->blockLength = 0;
}

void writeCode(GifWriter* g, uint32_t code, int width) {
    g->bitBuffer |= code << g->bitCount;
    g->bitCount += width;
    while (g->bitCount >= 8) {
        g->block[g->blockLength++] = (uint8_t)g->bitBuffer;
        g->bitBuffer >>= 8;
        g->bitCount -= 8;
        if (g->blockLength == 255) flushBlock(g);
    }
}

void lzwEncode(GifWriter* g, const uint8_t* pixels, size_t count, int minCodeSize) {
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    uint8_t size = (uint8_t)minCodeSize;
    put(g, &size, 1);
    g->bitBuffer = 0, g->bitCount = 0, g->blockLength = 0;
    int width = minCodeSize + 1;
    uint32_t lastCode = end;
    memset(g->hashKeys, 0, sizeof g->hashKeys);
    writeCode(g, clear, width);
    uint32_t prefix = pixels[0];
    for (size_t i = 1; i < count; i++) {
        uint32_t key = (prefix << 8 | pixels[i]) + 1;
        uint32_t h = (key * 2654435761u) >> 19; // 13 bits
        while (g->hashKeys[h] != 0 && g->hashKeys[h] != key) h = (h + 1) & (lzwHashSize - 1);
        if (g->hashKeys[h] == key) {
            prefix = g->hashCodes[h];
            continue;
        }
        writeCode(g, prefix, width);
        g->hashKeys[h] = key;
        g->hashCodes[h] = (uint16_t)++lastCode;
        if (lastCode >= (1u << width) && width < 12) width++;
        if (lastCode == lzwMaxCode) { // table full: start afresh
            writeCode(g, clear, width);
            memset(g->hashKeys, 0, sizeof g->hashKeys);
            width = minCodeSize + 1;
            lastCode = end;
        }
        prefix = pixels[i];
    }
    writeCode(g, prefix, width);
    // The decoder adds a code after reading that one and may widen before the end code.
    if (lastCode + 1 >= (1u << width) && width < 12) width++;
    writeCode(g, end, width);
    if (g->bitCount > 0) writeCode(g, 0, 8 - g->bitCount);
    flushBlock(g);
    uint8_t terminator = 0;
    put(g, &terminator, 1);
}

} // namespace

GifWriter* gifOpen(const char* path, int32_t width, int32_t height, char* error, size_t errorSize) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        snprintf(error, errorSize, "%s: a GIF is at most 65535 pixels each way", path);
        return nullptr;
    }
    GifWriter* g = new GifWriter();
    g->path = path;
    g->width = width, g->height = height;
    if (!outputOpen(&g->file, path, error, errorSize)) {
        delete g;
        return nullptr;
    }
    g->previous.assign((size_t)width * height * 3, 0);
    g->shown.assign((size_t)width * height * 3, 0);
    g->changed.assign((size_t)width * height, 1);
    g->indices.reserve((size_t)width * height);
    g->count.assign(binCount, 0);
    g->sumR.assign(binCount, 0), g->sumG.assign(binCount, 0), g->sumB.assign(binCount, 0);
    g->binIndex.assign(binCount, 0);
    // Header, logical screen without a global palette, and the loop-for-ever extension.
    put(g, "GIF89a", 6);
    put16(g, (uint32_t)width), put16(g, (uint32_t)height);
    const uint8_t screen[3] = {0x70, 0, 0}; // 8-bit colour resolution, no global table
    put(g, screen, 3);
    const uint8_t loop[19] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    put(g, loop, sizeof loop);
    return g;
}

bool gifAddFrame(GifWriter* g, const uint8_t* rgb, int delayCs) {
    if (!g || g->file.error != writeOk) return false;
    const int32_t w = g->width, h = g->height;
    // The pixels to store: all of the first frame; later, those that differ from the previous
    // frame and from what is shown by more than the tolerance. The rectangle around them.
    const bool transparency = g->started;
    int32_t left = 0, top = 0, right = w, bottom = h;
    if (transparency) {
        left = w, top = h, right = 0, bottom = 0;
        for (int32_t y = 0; y < h; y++) {
            const size_t row = (size_t)y * w;
            const uint8_t* a = rgb + row * 3;
            const uint8_t* before = &g->previous[row * 3];
            uint8_t* mark = &g->changed[row];
            if (memcmp(a, before, (size_t)w * 3) == 0) {
                memset(mark, 0, (size_t)w);
                continue;
            }
            const uint8_t* seen = &g->shown[row * 3];
            for (int32_t x = 0; x < w; x++) {
                const uint8_t* p = a + x * 3;
                const uint8_t* q = seen + x * 3;
                mark[x] = memcmp(p, before + x * 3, 3) != 0 &&
                          (abs(p[0] - q[0]) > unchangedTolerance || abs(p[1] - q[1]) > unchangedTolerance ||
                           abs(p[2] - q[2]) > unchangedTolerance);
                if (!mark[x]) continue;
                if (x < left) left = x;
                if (x + 1 > right) right = x + 1;
                if (y < top) top = y;
                bottom = y + 1;
            }
        }
        if (right <= left) left = 0, top = 0, right = 1, bottom = 1; // nothing to store: one clear pixel
    }
    auto changed = [&](int32_t x, int32_t y) { return g->changed[(size_t)y * w + x] != 0; };

    // Bins and exact colours of the changed pixels.
    const int limit = transparency ? 255 : 256;
    memset(g->exactKeys, 0, sizeof g->exactKeys);
    g->exactCount = 0;
    g->used.clear();
    for (int32_t y = top; y < bottom; y++)
        for (int32_t x = left; x < right; x++) {
            if (!changed(x, y)) continue;
            const uint8_t* p = rgb + ((size_t)y * w + x) * 3;
            uint32_t bin = binOf(p);
            if (g->count[bin]++ == 0) g->used.push_back(bin);
            g->sumR[bin] += p[0], g->sumG[bin] += p[1], g->sumB[bin] += p[2];
            noteExact(g, p, limit);
        }

    Rgb palette[256];
    memset(palette, 0, sizeof palette);
    int colours = 0;
    const bool exact = g->exactCount <= limit;
    if (exact) { // the colours themselves, in ascending order
        std::vector<uint32_t> keys;
        for (uint32_t k : g->exactKeys)
            if (k) keys.push_back(k);
        std::sort(keys.begin(), keys.end());
        for (uint32_t k : keys) {
            uint32_t c = k - 1;
            uint32_t slot = (k * 2654435761u) >> 22;
            while (g->exactKeys[slot] != k) slot = (slot + 1) & 1023;
            g->exactIndex[slot] = (uint8_t)colours;
            palette[colours++] = Rgb{(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
        }
    } else {
        g->entries.clear();
        for (uint32_t bin : g->used) {
            uint32_t n = g->count[bin];
            g->entries.push_back(BinEntry{bin, n, Rgb{(uint8_t)((g->sumR[bin] + n / 2) / n),
                                                     (uint8_t)((g->sumG[bin] + n / 2) / n),
                                                     (uint8_t)((g->sumB[bin] + n / 2) / n)}});
        }
        std::sort(g->entries.begin(), g->entries.end(), [](const BinEntry& a, const BinEntry& b) { return a.bin < b.bin; });
        colours = medianCut(g, limit, palette);
    }
    for (uint32_t bin : g->used) g->count[bin] = g->sumR[bin] = g->sumG[bin] = g->sumB[bin] = 0;

    const int transparent = colours; // the entry after the colours
    int tableBits = 1;
    while ((1 << tableBits) < colours + (transparency ? 1 : 0)) tableBits++;

    g->indices.clear();
    for (int32_t y = top; y < bottom; y++)
        for (int32_t x = left; x < right; x++) {
            const uint8_t* p = rgb + ((size_t)y * w + x) * 3;
            if (!changed(x, y)) g->indices.push_back((uint8_t)transparent);
            else {
                uint8_t index = exact ? exactIndexOf(g, p) : g->binIndex[binOf(p)];
                g->indices.push_back(index);
                uint8_t* q = &g->shown[((size_t)y * w + x) * 3];
                q[0] = palette[index].r, q[1] = palette[index].g, q[2] = palette[index].b;
            }
        }

    // Graphic control (keep the frame, delay, transparency), image descriptor, local palette.
    uint8_t control[8] = {0x21, 0xF9, 4, (uint8_t)(1 << 2 | (transparency ? 1 : 0)), (uint8_t)delayCs,
                          (uint8_t)(delayCs >> 8), (uint8_t)(transparency ? transparent : 0), 0};
    put(g, control, sizeof control);
    uint8_t separator = 0x2C;
    put(g, &separator, 1);
    put16(g, (uint32_t)left), put16(g, (uint32_t)top), put16(g, (uint32_t)(right - left)), put16(g, (uint32_t)(bottom - top));
    uint8_t flags = (uint8_t)(0x80 | (tableBits - 1));
    put(g, &flags, 1);
    uint8_t table[768];
    memset(table, 0, sizeof table);
    for (int i = 0; i < colours; i++) table[i * 3] = palette[i].r, table[i * 3 + 1] = palette[i].g, table[i * 3 + 2] = palette[i].b;
    put(g, table, (size_t)3 << tableBits);
    lzwEncode(g, g->indices.data(), g->indices.size(), tableBits < 2 ? 2 : tableBits);

    memcpy(g->previous.data(), rgb, g->previous.size());
    g->started = true;
    return g->file.error == writeOk;
}

bool gifClose(GifWriter* g, char* error, size_t errorSize) {
    if (!g) return false;
    uint8_t trailer = 0x3B;
    put(g, &trailer, 1);
    bool ok = outputCommit(&g->file, g->path.c_str(), error, errorSize);
    delete g;
    return ok;
}

void gifWriteError(const GifWriter* g, char* error, size_t errorSize) {
    if (g->file.error != writeOk) describeWriteFailure(&g->file, g->path.c_str(), error, errorSize);
    else snprintf(error, errorSize, "cannot write %s: the frame cannot be encoded", g->path.c_str());
}

void gifAbandon(GifWriter* g) {
    if (!g) return;
    outputAbandon(&g->file);
    delete g;
}
