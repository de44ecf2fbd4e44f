// Flames from a chosen part of a photo (photo_source.h).
#include "apps/zelfire/photo_source.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"
#include "engine/fire_scale.h"
#include "engine/resample.h"

namespace {

bool parseLevel(const char* text, int32_t* level) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 255) return false;
    *level = (int32_t)v;
    return true;
}

uint8_t luminance(const uint8_t* p) { return (uint8_t)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8); }

// The luminance at the working size: the area average of the photo's when it is larger.
void workingLuminance(const TestImage& photo, int32_t* width, int32_t* height, std::vector<uint8_t>* lum) {
    const int32_t W = photo.width, H = photo.height, longer = W > H ? W : H;
    std::vector<uint8_t> full((size_t)W * H);
    for (size_t i = 0; i < full.size(); i++) full[i] = luminance(&photo.pixels[i * (size_t)photo.planes]);
    if (longer <= edgeWorkingSide) {
        *width = W, *height = H;
        *lum = full;
        return;
    }
    const double scale = (double)longer / edgeWorkingSide;
    *width = reducedSize(W, scale), *height = reducedSize(H, scale);
    BoxReduction b;
    if (!beginBoxReduction(&b, W, H, *width, *height, 1, false)) {
        *width = W, *height = H;
        *lum = full;
        return;
    }
    for (int32_t y = 0; y < H; y++) addBoxRow(&b, &full[(size_t)y * W], nullptr);
    finishBoxReduction(&b);
    lum->assign(b.pixels, b.pixels + (size_t)*width * *height);
    releaseBoxReduction(&b);
}

// Edge strength at the working size: a 1-2-1 smoothing, then the Sobel gradient's length / 4.
void workingEdges(const TestImage& photo, int32_t* width, int32_t* height, std::vector<uint8_t>* strength) {
    std::vector<uint8_t> lum;
    workingLuminance(photo, width, height, &lum);
    const int32_t W = *width, H = *height;
    auto at = [&](const std::vector<int32_t>& v, int32_t x, int32_t y) {
        x = x < 0 ? 0 : (x >= W ? W - 1 : x);
        y = y < 0 ? 0 : (y >= H ? H - 1 : y);
        return v[(size_t)y * W + x];
    };
    std::vector<int32_t> plain(lum.begin(), lum.end()), smooth((size_t)W * H);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            int32_t sum = 0;
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++)
                    sum += at(plain, x + dx, y + dy) * (2 - (dx != 0)) * (2 - (dy != 0));
            smooth[(size_t)y * W + x] = sum; // 16 x the smoothed value
        }
    strength->resize((size_t)W * H);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            const int64_t gx = (int64_t)at(smooth, x + 1, y - 1) + 2 * at(smooth, x + 1, y) + at(smooth, x + 1, y + 1) -
                               at(smooth, x - 1, y - 1) - 2 * at(smooth, x - 1, y) - at(smooth, x - 1, y + 1);
            const int64_t gy = (int64_t)at(smooth, x - 1, y + 1) + 2 * at(smooth, x, y + 1) + at(smooth, x + 1, y + 1) -
                               at(smooth, x - 1, y - 1) - 2 * at(smooth, x, y - 1) - at(smooth, x + 1, y - 1);
            // sqrt is exact to the last bit everywhere; the sixteen of the smoothing and the Sobel
            // kernel's four come off together.
            const double length = sqrt((double)(gx * gx + gy * gy)) / 64.0;
            (*strength)[(size_t)y * W + x] = (uint8_t)(length >= 255.0 ? 255 : (int32_t)length);
        }
}

// Drops the pieces (8-connected) of a 0/255 map smaller than `least` pixels.
void dropSmallPieces(std::vector<uint8_t>* map, int32_t W, int32_t H, int32_t least) {
    std::vector<uint8_t> seen(map->size(), 0);
    std::vector<int32_t> stack, piece;
    for (size_t start = 0; start < map->size(); start++) {
        if (!(*map)[start] || seen[start]) continue;
        piece.clear();
        stack.assign(1, (int32_t)start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            piece.push_back(i);
            const int32_t x = i % W, y = i / W;
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const size_t n = (size_t)ny * W + nx;
                    if ((*map)[n] && !seen[n]) {
                        seen[n] = 1;
                        stack.push_back((int32_t)n);
                    }
                }
        }
        if ((int32_t)piece.size() < least)
            for (int32_t i : piece) (*map)[(size_t)i] = 0;
    }
}

} // namespace

bool parsePhotoSource(const char* text, PhotoSource* source, char* error, size_t errorSize) {
    *source = PhotoSource();
    const struct {
        const char* prefix;
        PhotoSourceKind kind;
    } kinds[] = {{"bright:", photoSourceBright}, {"edges:", photoSourceEdges}};
    for (const auto& k : kinds) {
        const size_t n = strlen(k.prefix);
        if (strncmp(text, k.prefix, n) != 0) continue;
        if (!parseLevel(text + n, &source->level)) {
            snprintf(error, errorSize, "--source %s: the level after '%s' must be a number from 0 to 255", text, k.prefix);
            return false;
        }
        source->kind = k.kind;
        return true;
    }
    source->kind = photoSourceFile;
    source->file = text;
    return true;
}

bool makeSourceMask(const PhotoSource& source, const TestImage& photo, std::vector<uint8_t>* mask, char* error,
                    size_t errorSize) {
    const int32_t W = photo.width, H = photo.height;
    mask->assign((size_t)W * H, 0);
    switch (source.kind) {
    case photoSourceNone: return true;
    case photoSourceFile: {
        TestImage grey;
        if (!loadImageFile(source.file, &grey, error, errorSize)) return false;
        if (grey.width != W || grey.height != H) {
            snprintf(error, errorSize, "%s: the source is %d x %d pixels, the image %d x %d", source.file, (int)grey.width,
                     (int)grey.height, (int)W, (int)H);
            return false;
        }
        for (size_t i = 0; i < mask->size(); i++) {
            const uint8_t* p = &grey.pixels[i * (size_t)grey.planes];
            // Grey: the channels agree (within what JPEG's colour rounding leaves).
            const int32_t spread = abs(p[0] - p[1]) > abs(p[1] - p[2]) ? abs(p[0] - p[1]) : abs(p[1] - p[2]);
            if (spread > 8 || abs(p[0] - p[2]) > 8) {
                snprintf(error, errorSize,
                         "%s: the source must be a grey image (white where flames start, black elsewhere); this "
                         "one has colours",
                         source.file);
                return false;
            }
            (*mask)[i] = luminance(p) >= 128 ? 255 : 0;
        }
        return true;
    }
    case photoSourceBright:
        for (size_t i = 0; i < mask->size(); i++) {
            const uint8_t* p = &photo.pixels[i * (size_t)photo.planes];
            const uint8_t g = p[0] > p[1] ? (p[0] > p[2] ? p[0] : p[2]) : (p[1] > p[2] ? p[1] : p[2]);
            (*mask)[i] = g >= source.level ? 255 : 0;
        }
        return true;
    case photoSourceEdges: {
        int32_t w, h;
        std::vector<uint8_t> strength;
        workingEdges(photo, &w, &h, &strength);
        for (uint8_t& v : strength) v = v >= source.level ? 255 : 0;
        dropSmallPieces(&strength, w, h, edgeLeastPiece);
        const AxisMap mx = tilingMap(W, w), my = tilingMap(H, h);
        std::vector<int32_t> column((size_t)W);
        for (int32_t x = 0; x < W; x++) column[(size_t)x] = cellOfPixel(mx, x, w);
        for (int32_t y = 0; y < H; y++) {
            const uint8_t* row = &strength[(size_t)cellOfPixel(my, y, h) * w];
            uint8_t* out = &(*mask)[(size_t)y * W];
            for (int32_t x = 0; x < W; x++) out[x] = row[column[(size_t)x]];
        }
        return true;
    }
    }
    return true;
}

TestImage sourceLayer(const TestImage& photo, const std::vector<uint8_t>& mask) {
    TestImage layer;
    layer.width = photo.width;
    layer.height = photo.height;
    layer.planes = 4;
    layer.mask = photo.mask;
    layer.pixels.resize((size_t)photo.width * photo.height * 4);
    for (size_t i = 0; i < mask.size(); i++) {
        const uint8_t* p = &photo.pixels[i * (size_t)photo.planes];
        uint8_t* q = &layer.pixels[i * 4];
        memcpy(q, p, 3);
        const bool transparent = photo.planes >= 4 && p[3] == 0;
        q[3] = transparent ? 0 : mask[i];
    }
    return layer;
}

void layOverPhoto(const uint8_t* layer, int32_t layerRowBytes, const uint8_t* photo, int32_t photoRowBytes,
                  int32_t photoPlanes, int32_t width, int32_t height, uint8_t* out, int32_t outRowBytes) {
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* l = layer + (ptrdiff_t)y * layerRowBytes;
        const uint8_t* p = photo + (ptrdiff_t)y * photoRowBytes;
        uint8_t* o = out + (ptrdiff_t)y * outRowBytes;
        for (int32_t x = 0; x < width; x++, l += 4, p += photoPlanes, o += photoPlanes) {
            const uint32_t a = l[3];
            if (photoPlanes < 4) {
                for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a + p[ch] * (255 - a) + 127) / 255);
                continue;
            }
            // Over a photo with transparency of its own.
            const uint32_t under = p[3] * (255 - a); // 255ths of 255ths
            const uint32_t total = a * 255 + under;
            if (total == 0) {
                memcpy(o, p, 4);
                continue;
            }
            for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a * 255 + p[ch] * under + total / 2) / total);
            o[3] = (uint8_t)((total + 127) / 255);
        }
    }
}
