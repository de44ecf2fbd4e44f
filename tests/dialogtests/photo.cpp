// A photo-like test picture for the dialog's tests and benchmark (harness.h).
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "tests/dialogtests/harness.h"

// Smooth value noise for the picture's textures.
static float hash2(int x, int y) {
    // Mixes the two coordinates with multiplications and xor-shifts, keeps the low 16 bits and
    // scales them to 0..1. The same coordinates always give the same value, so the picture is the
    // same on every run.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
// Value noise: hashes the four corners of the unit cell holding (x, y) and blends them bilinearly.
// floorf makes negative coordinates choose the cell below. Since the weights stay in 0..1, so does
// the result.
static float noise(float x, float y) {
    int xi = (int)floorf(x), yi = (int)floorf(y);
    float fx = x - xi, fy = y - yi;
    // Smoothstep 3t² − 2t³ flattens the slope at cell edges. For example, t = 0.5 stays 0.5 and t
    // = 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    float a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Splits each column into sky above a wavy horizon, hills down to 0.8 of the height, and a lake
// below. Each pixel is written as red, green, blue.
TestImage makePhotoImage(int32_t width, int32_t height) {
    TestImage img;
    img.width = width, img.height = height, img.planes = 3;
    img.pixels.resize((size_t)width * height * 3);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            float u = (float)x / width, v = (float)y / height;
            // The horizon lies between 0.43 and 0.75 of the height (0.55 ± 0.12 plus noise of up
            // to 0.08). Because 0.75 is below 0.8, every column has some hills.
            float hill = 0.55f + 0.12f * sinf(u * 7.0f) + 0.08f * noise(u * 9, 0.5f);
            float r, g, b;
            if (v < hill) { // evening sky, brighter towards the horizon, with a sun
                float t = v / hill;
                r = 40 + 200 * t, g = 50 + 120 * t, b = 120 - 40 * t;
                // dy is scaled by height / width so that the sun is round in pixels. sun falls
                // from 1 at its centre to 0 at a radius of 0.08 of the width.
                float dx = u - 0.7f, dy = (v - hill * 0.75f) * height / width;
                float sun = 1.0f - sqrtf(dx * dx + dy * dy) / 0.08f;
                if (sun > 0) r = g = 255, b = 200 + 55 * sun;
                float cloud = noise(u * 12, v * 30) - 0.55f;
                // Clouds appear only where the noise exceeds 0.55, and they can push channels past
                // 255.
                if (cloud > 0) r += 300 * cloud, g += 250 * cloud, b += 200 * cloud;
            } else if (v < 0.8f) { // dark hills with texture
                float t = noise(u * 60, v * 60);
                r = 20 + 30 * t, g = 35 + 45 * t, b = 15 + 20 * t;
            } else { // a lake reflecting the sky
                float t = noise(u * 40, v * 200);
                r = 90 + 120 * t, g = 70 + 80 * t, b = 80 + 40 * t;
            }
            uint8_t* p = &img.pixels[((size_t)y * width + x) * 3];
            // Only the upper bound is clamped before the cast to a byte.
            p[0] = (uint8_t)(r > 255 ? 255 : r);
            p[1] = (uint8_t)(g > 255 ? 255 : g);
            p[2] = (uint8_t)(b > 255 ? 255 : b);
        }
    return img;
}


// An uncompressed 24-bit BMP, either way up: the pixels as red, green, blue.
static bool readBmp24(const char* path, TestImage* img) {
    // Reads the whole file, then accepts it only if it starts with "BM", has 24 bits per pixel at
    // byte 28 and compression 0 at byte 30. A negative height means the rows are stored top-down.
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
    fclose(f);
    // Little-endian 32-bit read. The top byte is widened to unsigned before the 24-bit shift.
    auto le32 = [&](size_t at) { return (int32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24); };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || le32(30) != 0) return false;
    const int32_t offset = le32(10), width = le32(18), rawHeight = le32(22);
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    // Rows are padded to four bytes: a width of 5 gives 15 bytes, which is stored as 16.
    const size_t stride = ((size_t)width * 3 + 3) / 4 * 4;
    // Sizes over 8000 are refused, as is pixel data that would run past the end of the file.
    if (width <= 0 || height <= 0 || width > 8000 || height > 8000 || (size_t)offset + stride * height > b.size()) return false;
    img->width = width, img->height = height, img->planes = 3;
    img->pixels.resize((size_t)width * height * 3);
    for (int32_t y = 0; y < height; y++) {
        // In a bottom-up file, output row y comes from stored row height − 1 − y.
        const uint8_t* row = &b[(size_t)offset + stride * (size_t)(rawHeight < 0 ? y : height - 1 - y)];
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &img->pixels[((size_t)y * width + x) * 3];
            // The file holds blue, green, red, so the bytes are swapped into red, green, blue.
            p[0] = row[x * 3 + 2], p[1] = row[x * 3 + 1], p[2] = row[x * 3];
        }
    }
    return true;
}

// A readable photoFile BMP keeps its own size and ignores width and height; otherwise the
// synthetic picture is made at the size asked.
TestImage photoImage(int32_t width, int32_t height) {
    TestImage img;
    if (photoFile() && readBmp24(photoFile(), &img)) return img;
    return makePhotoImage(width, height);
}
