// Animated PNG, written chunk by chunk by our own code over the build's deflate (zlib, or stb's in
// the Windows programs), the same bytes in every build. The frame count is announced in acTL
// before the first frame, so the writer is told it at the start and checks it at the end.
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
    int32_t width, height, planes;
    int frames, added;
    uint32_t sequence; // of fcTL and fdAT, from 0
    std::vector<uint8_t> filtered, packed, chunk;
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

void frameControl(ApngWriter* a, int delayNum, int delayDen) {
    uint8_t fc[26];
    putBe32(fc, a->sequence++);
    putBe32(fc + 4, (uint32_t)a->width);
    putBe32(fc + 8, (uint32_t)a->height);
    putBe32(fc + 12, 0); // x offset
    putBe32(fc + 16, 0); // y offset
    fc[20] = (uint8_t)(delayNum >> 8), fc[21] = (uint8_t)delayNum;
    fc[22] = (uint8_t)(delayDen >> 8), fc[23] = (uint8_t)delayDen;
    fc[24] = 0; // dispose: none (every frame covers the whole canvas)
    fc[25] = 0; // blend: source (a transparent pixel stays transparent)
    writeChunk(a, "fcTL", fc, sizeof fc);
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
    header[9] = planes == 4 ? 6 : 2;    // RGBA or RGB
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
    filterRows(pixels, a->width, a->height, a->planes, &a->filtered);
    if (!deflateBytes(a->filtered.data(), a->filtered.size(), &a->packed)) {
        snprintf(error, errorSize, "%s: out of memory while packing frame %d", a->path.c_str(), a->added + 1);
        return false;
    }
    frameControl(a, delayNum, delayDen);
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
