// Animated PNG, written chunk by chunk by our own code over the build's deflate (zlib, or stb's in
// the Windows programs), the same bytes in every build. The frame count is announced in acTL
// before the first frame, so the writer is told it at the start and checks it at the end.
// After the first frame each frame holds only the rectangle around the pixels that changed, drawn
// over the frame before (dispose none). Opaque frames are stored with transparency: inside the
// rectangle a pixel that did not change is transparent and lets the frame before show through
// (blend over), so that the photo under the fire is stored once; frames with transparency of their
// own replace their rectangle (blend source).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "apps/zelfire/animation.h"
#include "apps/zelfire/metadata.h"
#include "safewrite/file_replace.h"

struct ApngWriter {
    ReplacingFile file;
    std::string path;
    int32_t width, height, planes; // of the frames given; the file holds four planes
    int frames, added;
    uint32_t sequence; // of fcTL and fdAT, from 0
    std::vector<uint8_t> shown; // the canvas as a viewer shows it now, in the frames' planes
    std::vector<uint8_t> part, filtered, packed, chunk;
};

namespace {

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24), p[1] = (uint8_t)(v >> 16), p[2] = (uint8_t)(v >> 8), p[3] = (uint8_t)v;
}

// length, type, data, CRC of type and data.
void writeChunk(ApngWriter* a, const char* type, const uint8_t* data, size_t size) {
    std::vector<uint8_t>& c = a->chunk;
    c.resize(12 + size);
    putBe32(c.data(), (uint32_t)size);
    memcpy(c.data() + 4, type, 4);
    if (size) memcpy(c.data() + 8, data, size);
    putBe32(c.data() + 8 + size, pngCrc(c.data() + 4, c.data() + 8, size));
    replacingWrite(&a->file, c.data(), c.size());
}

uint8_t paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft, pa = abs(p - left), pb = abs(p - up), pc = abs(p - upLeft);
    return (uint8_t)(pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
}

// Each row gets the filter (none, sub, up, average, Paeth) whose bytes, taken as signed, sum to the
// least: the choice of libpng and most encoders.
void filterRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t planes, std::vector<uint8_t>* out) {
    const size_t row = (size_t)width * (size_t)planes;
    out->resize((row + 1) * (size_t)height);
    std::vector<uint8_t> trial(row), best(row);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* cur = pixels + (size_t)y * row;
        const uint8_t* prev = y > 0 ? cur - row : nullptr;
        uint64_t bestCost = UINT64_MAX;
        uint8_t bestType = 0;
        for (uint8_t type = 0; type < 5; type++) {
            uint64_t cost = 0;
            for (size_t i = 0; i < row; i++) {
                const int left = i >= (size_t)planes ? cur[i - planes] : 0;
                const int up = prev ? prev[i] : 0;
                const int upLeft = prev && i >= (size_t)planes ? prev[i - planes] : 0;
                uint8_t predicted = 0;
                switch (type) {
                case 1: predicted = (uint8_t)left; break;
                case 2: predicted = (uint8_t)up; break;
                case 3: predicted = (uint8_t)((left + up) / 2); break;
                case 4: predicted = paeth(left, up, upLeft); break;
                default: break;
                }
                const uint8_t v = (uint8_t)(cur[i] - predicted);
                trial[i] = v;
                cost += v < 128 ? v : 256 - v;
            }
            if (cost < bestCost) bestCost = cost, bestType = type, best.swap(trial);
        }
        uint8_t* o = out->data() + (size_t)y * (row + 1);
        o[0] = bestType;
        memcpy(o + 1, best.data(), row);
    }
}

struct Rect {
    int32_t x, y, w, h;
};

void frameControl(ApngWriter* a, const Rect& r, int delayNum, int delayDen, bool over) {
    uint8_t fc[26];
    putBe32(fc, a->sequence++);
    putBe32(fc + 4, (uint32_t)r.w);
    putBe32(fc + 8, (uint32_t)r.h);
    putBe32(fc + 12, (uint32_t)r.x);
    putBe32(fc + 16, (uint32_t)r.y);
    fc[20] = (uint8_t)(delayNum >> 8), fc[21] = (uint8_t)delayNum;
    fc[22] = (uint8_t)(delayDen >> 8), fc[23] = (uint8_t)delayDen;
    fc[24] = 0;           // dispose: none (the next frame is drawn over this one)
    fc[25] = over ? 1 : 0; // blend: over (transparent pixels keep the frame before), or source
    writeChunk(a, "fcTL", fc, sizeof fc);
}

// The rectangle around the pixels of `pixels` that differ from what is shown; 1 x 1 at the
// corner when none does (a frame must hold a pixel).
Rect changedRect(const ApngWriter* a, const uint8_t* pixels) {
    const size_t row = (size_t)a->width * (size_t)a->planes;
    int32_t x0 = a->width, y0 = a->height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < a->height; y++) {
        const uint8_t* p = pixels + (size_t)y * row;
        const uint8_t* q = a->shown.data() + (size_t)y * row;
        if (memcmp(p, q, row) == 0) continue;
        y0 = y0 < y ? y0 : y, y1 = y;
        for (int32_t x = 0; x < a->width; x++)
            if (memcmp(p + (size_t)x * a->planes, q + (size_t)x * a->planes, (size_t)a->planes) != 0) {
                x0 = x0 < x ? x0 : x;
                x1 = x1 > x ? x1 : x;
            }
    }
    if (x1 < 0) return Rect{0, 0, 1, 1};
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The frame's part in the file's four planes: the whole first frame; later an opaque frame's
// changed pixels (the others transparent), or a transparent frame's rectangle as it is.
void framePart(ApngWriter* a, const uint8_t* pixels, const Rect& r, bool first) {
    const int32_t planes = a->planes;
    a->part.resize((size_t)r.w * (size_t)r.h * 4);
    for (int32_t y = 0; y < r.h; y++)
        for (int32_t x = 0; x < r.w; x++) {
            const size_t at = ((size_t)(r.y + y) * a->width + (size_t)(r.x + x)) * planes;
            const uint8_t* p = pixels + at;
            uint8_t* o = &a->part[((size_t)y * r.w + x) * 4];
            if (planes == 4) {
                memcpy(o, p, 4);
            } else if (first || memcmp(p, a->shown.data() + at, 3) != 0) {
                memcpy(o, p, 3);
                o[3] = 255;
            } else {
                memset(o, 0, 4);
            }
        }
}

} // namespace

ApngWriter* apngOpen(const char* path, int32_t width, int32_t height, int32_t planes, int frames, char* error,
                     size_t errorSize) {
    if (width < 1 || height < 1 || (planes != 3 && planes != 4) || frames < 1 ||
        (int64_t)width * height * planes > ((int64_t)1 << 30)) {
        snprintf(error, errorSize, "%s: %d x %d is not an image an APNG can hold here", path, width, height);
        return nullptr;
    }
    ApngWriter* a = new ApngWriter();
    a->path = path;
    a->width = width, a->height = height, a->planes = planes;
    a->frames = frames;
    a->added = 0;
    a->sequence = 0;
    if (!outputOpen(&a->file, path, error, errorSize)) {
        delete a;
        return nullptr;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    replacingWrite(&a->file, signature, sizeof signature);
    uint8_t header[13];
    putBe32(header, (uint32_t)width);
    putBe32(header + 4, (uint32_t)height);
    header[8] = 8;                      // bits per sample
    header[9] = 6;                      // RGBA: the later frames' unchanged pixels are transparent
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, not interlaced
    writeChunk(a, "IHDR", header, sizeof header);
    uint8_t control[8];
    putBe32(control, (uint32_t)frames);
    putBe32(control + 4, 0); // played forever
    writeChunk(a, "acTL", control, sizeof control);
    return a;
}

bool apngAddFrame(ApngWriter* a, const uint8_t* pixels, int delayNum, int delayDen, char* error, size_t errorSize) {
    if (a->added >= a->frames) {
        snprintf(error, errorSize, "%s: more frames than the %d announced", a->path.c_str(), a->frames);
        return false;
    }
    if (delayNum < 0 || delayNum > 65535 || delayDen < 1 || delayDen > 65535) delayNum = 1, delayDen = 25;
    const bool first = a->added == 0;
    const Rect r = first ? Rect{0, 0, a->width, a->height} : changedRect(a, pixels);
    framePart(a, pixels, r, first);
    const size_t row = (size_t)a->width * (size_t)a->planes;
    if (first) a->shown.assign(pixels, pixels + row * (size_t)a->height);
    else
        for (int32_t y = r.y; y < r.y + r.h; y++)
            memcpy(a->shown.data() + (size_t)y * row + (size_t)r.x * a->planes, pixels + (size_t)y * row + (size_t)r.x * a->planes,
                   (size_t)r.w * a->planes);
    filterRows(a->part.data(), r.w, r.h, 4, &a->filtered);
    if (!deflateBytes(a->filtered.data(), a->filtered.size(), 6, &a->packed)) {
        snprintf(error, errorSize, "%s: out of memory while packing frame %d", a->path.c_str(), a->added + 1);
        return false;
    }
    frameControl(a, r, delayNum, delayDen, !first && a->planes == 3);
    // Chunks of at most 1 MB, as encoders split IDAT.
    const size_t most = (size_t)1 << 20;
    std::vector<uint8_t> data;
    for (size_t at = 0; at < a->packed.size() || at == 0; at += most) {
        const size_t n = a->packed.size() - at < most ? a->packed.size() - at : most;
        if (a->added == 0) {
            writeChunk(a, "IDAT", a->packed.data() + at, n);
        } else {
            data.resize(4 + n);
            putBe32(data.data(), a->sequence++);
            memcpy(data.data() + 4, a->packed.data() + at, n);
            writeChunk(a, "fdAT", data.data(), data.size());
        }
        if (n < most) break;
    }
    a->added++;
    if (a->file.error != writeOk) {
        describeWriteFailure(&a->file, a->path.c_str(), error, errorSize);
        return false;
    }
    return true;
}

bool apngClose(ApngWriter* a, char* error, size_t errorSize) {
    bool ok = a->added == a->frames;
    if (!ok) snprintf(error, errorSize, "%s: %d of %d frames were made; nothing written", a->path.c_str(), a->added,
                      a->frames);
    if (ok) {
        writeChunk(a, "IEND", nullptr, 0);
        ok = outputCommit(&a->file, a->path.c_str(), error, errorSize);
    } else {
        outputAbandon(&a->file);
    }
    delete a;
    return ok;
}

void apngAbandon(ApngWriter* a) {
    if (!a) return;
    outputAbandon(&a->file);
    delete a;
}
