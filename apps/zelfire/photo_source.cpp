// Flames from a part of a photo that a grey image shows (photo_source.h).
#include "apps/zelfire/photo_source.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"

namespace {

// Takes the whole rest of the text as a decimal level: "40" gives 40, while "", "4x", "-1" and
// "256" all fail, and strtol's end pointer catches any trailing characters.
bool parseLevel(const char* text, int32_t* level) {
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 255) return false;
    *level = (int32_t)v;
    return true;
}

// The weights sum to 256, so after the shift the result stays within 0..255; white gives 255 * 256
// >> 8 = 255.
uint8_t luminance(const uint8_t* p) { return (uint8_t)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8); }

} // namespace

// The prefixed kinds are tried first, then "whole", and anything else is taken as a file name, so
// only a malformed level fails. The file pointer points into `text` itself, which must outlive the
// source.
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
    if (strcmp(text, "whole") == 0) {
        source->kind = photoSourceWhole;
        return true;
    }
    source->kind = photoSourceFile;
    source->file = text;
    return true;
}

// Each pair of channels may differ by at most 8: (120, 128, 125) passes, while (120, 130, 125)
// fails on its first pair.
bool sourcePixelGrey(const uint8_t* p) {
    return abs(p[0] - p[1]) <= 8 && abs(p[1] - p[2]) <= 8 && abs(p[0] - p[2]) <= 8;
}

// The cut falls exactly at 128: (128, 128, 128) has luminance 128 and is set, while 127 is not.
bool sourcePixelSet(const uint8_t* p) { return luminance(p) >= 128; }

bool makeSourceMask(const PhotoSource& source, const TestImage& photo, std::vector<uint8_t>* mask, char* error,
                    size_t errorSize) {
    const int32_t W = photo.width, H = photo.height;
    // Zeroing first means that for the none, bright, edges and whole kinds the caller gets an
    // all-zero mask of the photo's size.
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
            // Steps by the grey image's own planes but reads only its first three bytes.
            const uint8_t* p = &grey.pixels[i * (size_t)grey.planes];
            if (!sourcePixelGrey(p)) {
                snprintf(error, errorSize,
                         "%s: the source must be a grey image (white where flames start, black elsewhere); this "
                         "one has colours",
                         source.file);
                return false;
            }
            (*mask)[i] = sourcePixelSet(p) ? 255 : 0;
        }
        return true;
    }
    default: // bright parts and edges are the engine's (the settings flameSource and flameSourceLevel)
        return true;
    }
}

// The layer's alpha is the mask value, forced to 0 where a four-plane photo is itself fully
// transparent.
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
                // Plain "over" onto an opaque photo, rounded: l = 200, p = 100, a = 128 gives
                // (25600 + 12700 + 127) / 255 = 150.
                for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a + p[ch] * (255 - a) + 127) / 255);
                continue;
            }
            // Over a photo with transparency of its own.
            const uint32_t under = p[3] * (255 - a); // 255ths of 255ths
            // `total` is the result's alpha times 255. When the layer and the photo pixel are both
            // fully transparent it is 0, and the photo pixel is copied instead of dividing by
            // zero.
            const uint32_t total = a * 255 + under;
            if (total == 0) {
                memcpy(o, p, 4);
                continue;
            }
            for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a * 255 + p[ch] * under + total / 2) / total);
            // For example, a = 128 over p[3] = 255: under = 32385 and total = 65025, so the alpha
            // is 255.
            o[3] = (uint8_t)((total + 127) / 255);
        }
    }
}
