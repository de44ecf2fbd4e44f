// Image files through stb: PNG, JPEG, BMP and TGA in; PNG (or BMP, TGA, JPG by the name) out.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include "tools/zelfire/zelfire.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

// The host interface counts pixels in 16-bit coordinates.
static const int maxSide = 32767;

bool endsWithNoCase(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    if (m > n) return false;
    for (size_t i = 0; i < m; i++)
        if (tolower((unsigned char)text[n - m + i]) != tolower((unsigned char)suffix[i])) return false;
    return true;
}

static bool checkedSize(const char* path, int w, int h, char* error, size_t errorSize) {
    if (w >= 1 && h >= 1 && w <= maxSide && h <= maxSide) return true;
    snprintf(error, errorSize, "%s: the image is %d x %d pixels; each side must be 1 to %d", path, w, h, maxSide);
    return false;
}

bool loadImageFile(const char* path, TestImage* image, char* error, size_t errorSize) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info(path, &w, &h, &n)) {
        snprintf(error, errorSize, "%s: cannot read the image (%s)", path, stbi_failure_reason());
        return false;
    }
    if (!checkedSize(path, w, h, error, errorSize)) return false;
    bool alpha = n == 2 || n == 4;
    int planes = alpha ? 4 : 3;
    uint8_t* data = stbi_load(path, &w, &h, &n, planes);
    if (!data) {
        snprintf(error, errorSize, "%s: cannot read the image (%s)", path, stbi_failure_reason());
        return false;
    }
    if (!checkedSize(path, w, h, error, errorSize)) {
        stbi_image_free(data);
        return false;
    }
    image->width = w;
    image->height = h;
    image->planes = planes;
    image->pixels.assign(data, data + (size_t)w * (size_t)h * (size_t)planes);
    image->mask.clear();
    stbi_image_free(data);
    return true;
}

bool loadMaskFile(const char* path, int32_t width, int32_t height, std::vector<uint8_t>* mask, char* error,
                  size_t errorSize) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info(path, &w, &h, &n)) {
        snprintf(error, errorSize, "%s: cannot read the mask (%s)", path, stbi_failure_reason());
        return false;
    }
    if (w != width || h != height) {
        snprintf(error, errorSize, "%s: the mask is %d x %d pixels, the image %d x %d", path, w, h, (int)width,
                 (int)height);
        return false;
    }
    uint8_t* data = stbi_load(path, &w, &h, &n, 1);
    if (!data || w != width || h != height) {
        snprintf(error, errorSize, "%s: cannot read the mask (%s)", path, data ? "size changed" : stbi_failure_reason());
        stbi_image_free(data);
        return false;
    }
    mask->assign(data, data + (size_t)w * (size_t)h);
    stbi_image_free(data);
    return true;
}

bool saveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                   int32_t rowBytes) {
    if (!pixels || width < 1 || height < 1 || planes < 1 || planes > 4) return false;
    // stb wants rows packed for every format but PNG.
    std::vector<uint8_t> packed;
    const int32_t packedRow = width * planes;
    if (rowBytes != packedRow) {
        packed.resize((size_t)packedRow * (size_t)height);
        for (int32_t y = 0; y < height; y++)
            memcpy(&packed[(size_t)y * packedRow], pixels + (size_t)y * (size_t)rowBytes, (size_t)packedRow);
        pixels = packed.data();
    }
    int ok;
    if (endsWithNoCase(path, ".bmp"))
        ok = stbi_write_bmp(path, width, height, planes, pixels);
    else if (endsWithNoCase(path, ".tga"))
        ok = stbi_write_tga(path, width, height, planes, pixels);
    else if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg"))
        ok = stbi_write_jpg(path, width, height, planes, pixels, 92);
    else
        ok = stbi_write_png(path, width, height, planes, pixels, packedRow);
    if (!ok) remove(path);
    return ok != 0;
}
