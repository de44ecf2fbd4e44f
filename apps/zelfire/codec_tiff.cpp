// TIFF in the native build: libtiff reads the file from memory (no, LZW, Deflate and PackBits
// compression, the predictors, strips or tiles, samples interleaved or in planes); our code turns
// its samples into 8-bit RGB(A): 16 bits keep their high byte, as a 16-bit PNG is read; grey of 1, 2
// or 4 bits is stretched to 0..255; a palette's 16-bit entries keep their high byte; premultiplied
// alpha is divided out. probeImage has already said which kind of TIFF it is and checked that every
// strip lies inside the file.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include <tiffio.h>
#include "apps/zelfire/image_files.h"

namespace {

struct MemoryFile {
    const uint8_t* data;
    uint64_t size, at;
    char message[200];
};

tmsize_t readBytes(thandle_t h, void* buffer, tmsize_t n) {
    MemoryFile* m = (MemoryFile*)h;
    if (n < 0 || m->at >= m->size) return 0;
    uint64_t take = (uint64_t)n < m->size - m->at ? (uint64_t)n : m->size - m->at;
    memcpy(buffer, m->data + m->at, (size_t)take);
    m->at += take;
    return (tmsize_t)take;
}

tmsize_t writeBytes(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekTo(thandle_t h, toff_t offset, int whence) {
    MemoryFile* m = (MemoryFile*)h;
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    m->at = base + offset;
    return m->at;
}

int closeFile(thandle_t) { return 0; }
toff_t sizeOf(thandle_t h) { return ((MemoryFile*)h)->size; }

int mapFile(thandle_t h, void** base, toff_t* size) {
    MemoryFile* m = (MemoryFile*)h;
    *base = (void*)m->data;
    *size = m->size;
    return 1;
}

void unmapFile(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    MemoryFile* m = (MemoryFile*)user;
    if (!m->message[0]) vsnprintf(m->message, sizeof m->message, format, args);
    return 1; // handled: nothing on stderr
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// What the pixels become, and where the decoded rows go.
struct Target {
    const TiffLayout* L;
    uint8_t* pixels;
    int planes;
    int32_t width;
    uint32_t colours;  // 1 or 3 samples of colour
    bool alpha;        // the sample after the colours is alpha
    uint16_t* map[3];  // the palette
    bool map16;        // the palette's entries use 16 bits (else old writers' 8)
};

uint32_t sampleAt(const uint8_t* row, uint32_t bits, uint64_t index) {
    switch (bits) {
    case 16: { // libtiff gives them in this machine's order
        uint16_t v;
        memcpy(&v, row + 2 * index, 2);
        return v;
    }
    case 8: return row[index];
    default: {
        const uint64_t bit = index * bits;
        return (uint32_t)(row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
    }
    }
}

uint8_t toEight(uint32_t v, uint32_t bits) {
    if (bits == 8) return (uint8_t)v;
    if (bits == 16) return (uint8_t)(v >> 8);
    return (uint8_t)(v * 255 / ((1u << bits) - 1));
}

// One sample `s` of a pixel into the output pixel `p`.
void putSample(const Target& t, uint8_t* p, uint32_t s, uint32_t v) {
    const TiffLayout& L = *t.L;
    if (s < t.colours) {
        if (L.photometric == 3) {
            for (int c = 0; c < 3; c++) p[c] = (uint8_t)(t.map16 ? t.map[c][v] >> 8 : t.map[c][v]);
            return;
        }
        uint8_t e = toEight(v, L.bits);
        if (L.photometric == 0) e = (uint8_t)(255 - e); // white is zero
        if (t.colours == 1) p[0] = p[1] = p[2] = e;
        else p[s] = e;
    } else if (s == t.colours && t.alpha && t.planes == 4) {
        p[3] = toEight(v, L.bits);
    }
}

// `rows` decoded rows of `count` pixels from column x0, row y0: all samples interleaved, or only
// sample `plane` when the samples lie in planes.
void putRows(const Target& t, const uint8_t* data, uint64_t rowBytes, int32_t x0, int32_t y0, uint32_t count,
             uint32_t rows, int plane) {
    const TiffLayout& L = *t.L;
    for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* row = data + r * rowBytes;
        uint8_t* out = t.pixels + ((size_t)(y0 + (int32_t)r) * t.width + x0) * t.planes;
        for (uint32_t x = 0; x < count; x++, out += t.planes) {
            if (plane >= 0) {
                putSample(t, out, (uint32_t)plane, sampleAt(row, L.bits, x));
            } else {
                for (uint32_t s = 0; s < L.samples; s++) putSample(t, out, s, sampleAt(row, L.bits, (uint64_t)x * L.samples + s));
            }
        }
    }
}

bool decodeAll(TIFF* tif, const Target& t, int32_t height, MemoryFile* m) {
    const TiffLayout& L = *t.L;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE && L.samples > 1;
    const int planeCount = separate ? (int)L.samples : 1;
    const uint32_t perPixel = separate ? 1 : L.samples;
    std::vector<uint8_t> buffer;
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, tl = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
        const tmsize_t tileSize = TIFFTileSize(tif);
        if (tw == 0 || tl == 0 || tileSize <= 0) return false;
        // Only the rows of a tile that lie in the image are decoded: the buffer is bounded by the
        // image, whatever the tile declares (probeImage has refused tiles far larger than it).
        const uint64_t rowBytes = ((uint64_t)tw * perPixel * L.bits + 7) / 8;
        const uint64_t rowsUsed = tl < (uint32_t)height ? tl : (uint32_t)height;
        const uint64_t wanted = rowBytes * rowsUsed;
        if (rowBytes * tl > (uint64_t)tileSize || wanted > ((uint64_t)1 << 30)) return false;
        buffer.resize((size_t)wanted);
        for (int plane = 0; plane < planeCount; plane++)
            for (uint32_t y = 0; y < (uint32_t)height; y += tl)
                for (uint32_t x = 0; x < (uint32_t)t.width; x += tw) {
                    if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, (uint16_t)plane), buffer.data(),
                                            (tmsize_t)wanted) < 0)
                        return false;
                    const uint32_t count = (uint32_t)t.width - x < tw ? (uint32_t)t.width - x : tw;
                    const uint32_t rows = (uint32_t)height - y < tl ? (uint32_t)height - y : tl;
                    putRows(t, buffer.data(), rowBytes, (int32_t)x, (int32_t)y, count, rows, separate ? plane : -1);
                }
        return true;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > (uint32_t)height) rowsPerStrip = (uint32_t)height;
    const uint64_t rowBytes = ((uint64_t)t.width * perPixel * L.bits + 7) / 8;
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (stripSize <= 0 || rowBytes * rowsPerStrip > (uint64_t)stripSize) return false;
    buffer.resize((size_t)stripSize);
    for (int plane = 0; plane < planeCount; plane++)
        for (uint32_t y = 0; y < (uint32_t)height; y += rowsPerStrip) {
            const uint32_t rows = (uint32_t)height - y < rowsPerStrip ? (uint32_t)height - y : rowsPerStrip;
            const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, (uint16_t)plane), buffer.data(), stripSize);
            if (got < 0) return false;
            if ((uint64_t)got < rowBytes * rows) {
                snprintf(m->message, sizeof m->message, "a strip holds fewer rows than it should");
                return false;
            }
            putRows(t, buffer.data(), rowBytes, 0, (int32_t)y, (uint32_t)t.width, rows, separate ? plane : -1);
        }
    return true;
}

} // namespace

bool decodeTiff(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize) {
    MemoryFile m = {data, size, 0, ""};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        snprintf(why, whySize, "out of memory");
        return false;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, (tmsize_t)1 << 30);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &m);
    TIFF* tif = TIFFClientOpenExt("image", "r", (thandle_t)&m, readBytes, writeBytes, seekTo, closeFile, sizeOf, mapFile,
                                  unmapFile, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        snprintf(why, whySize, "%s", m.message[0] ? m.message : "libtiff cannot open it");
        return false;
    }
    const TiffLayout& L = probe.tiff;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    Target t = {&L, pixels, planes, (int32_t)width, L.photometric == 2 ? 3u : 1u, probe.alpha, {nullptr, nullptr, nullptr}, true};
    bool ok = (int64_t)width == probe.width && (int64_t)height == probe.height && bits == L.bits &&
              samples == L.samples && photometric == L.photometric;
    if (!ok) snprintf(m.message, sizeof m.message, "the directory contradicts itself");
    if (ok && L.photometric == 3) {
        ok = TIFFGetField(tif, TIFFTAG_COLORMAP, &t.map[0], &t.map[1], &t.map[2]) == 1;
        // Some old writers put 8-bit values into the palette's 16-bit entries.
        t.map16 = false;
        for (uint32_t i = 0; ok && i < (1u << L.bits); i++)
            if (t.map[0][i] > 255 || t.map[1][i] > 255 || t.map[2][i] > 255) t.map16 = true;
    }
    if (ok && planes == 4) // alpha not in the file: opaque
        for (size_t i = 3; i < (size_t)width * height * 4; i += 4) pixels[i] = 255;
    if (ok) ok = decodeAll(tif, t, (int32_t)height, &m);
    TIFFClose(tif);
    if (!ok) {
        snprintf(why, whySize, "%s", m.message[0] ? m.message : "the image data cannot be decoded");
        return false;
    }
    if (L.associatedAlpha && planes == 4) // premultiplied colours back to their own
        for (size_t i = 0; i < (size_t)width * height * 4; i += 4) {
            const uint32_t a = pixels[i + 3];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; c++) {
                const uint32_t v = (pixels[i + c] * 255u + a / 2) / a;
                pixels[i + c] = (uint8_t)(v > 255 ? 255 : v);
            }
        }
    return true;
}
