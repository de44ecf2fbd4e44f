// The built-in sample image: bright lettering and a few points of light on a dark ground, so that
// the bright parts give the fire a clear shape to start from. Made in code, nothing to download.
#include <math.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"

#include <stb_easy_font.h>

static void fillRect(TestImage& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t rgb[3]) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > img.width) x1 = img.width;
    if (y1 > img.height) y1 = img.height;
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) memcpy(&img.pixels[((size_t)y * img.width + x) * 3], rgb, 3);
}

static void fillDisc(TestImage& img, float cx, float cy, float r, const uint8_t rgb[3]) {
    for (int32_t y = (int32_t)(cy - r); y <= (int32_t)(cy + r); y++)
        for (int32_t x = (int32_t)(cx - r); x <= (int32_t)(cx + r); x++) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) memcpy(&img.pixels[((size_t)y * img.width + x) * 3], rgb, 3);
        }
}

TestImage makeSampleImage(int32_t width, int32_t height) {
    TestImage img;
    img.width = width < 1 ? 1 : width;
    img.height = height < 1 ? 1 : height;
    img.planes = 3;
    img.pixels.resize((size_t)img.width * img.height * 3);

    // Black ground: flames are born wherever the image is not black, so only the lettering and
    // the lights burn.
    memset(img.pixels.data(), 0, img.pixels.size());

    // The lettering, built from the font's quads and scaled to fill most of the width.
    char text[] = "ZEL FIRE";
    char quads[16 * 4 * 400];
    stb_easy_font_spacing(0.5f);
    int count = stb_easy_font_print(0, 0, text, nullptr, quads, (int)sizeof quads);
    float textW = (float)stb_easy_font_width(text), textH = 7.0f; // capitals are 7 units tall
    float scale = fminf(0.8f * (float)img.width / textW, 0.45f * (float)img.height / textH);
    float ox = ((float)img.width - scale * textW) * 0.5f, oy = ((float)img.height - scale * textH) * 0.5f;
    const uint8_t letters[3] = {255, 244, 214};
    for (int q = 0; q < count; q++) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (int v = 0; v < 4; v++) {
            float px, py;
            memcpy(&px, quads + (q * 4 + v) * 16, 4);
            memcpy(&py, quads + (q * 4 + v) * 16 + 4, 4);
            minX = fminf(minX, px), maxX = fmaxf(maxX, px), minY = fminf(minY, py), maxY = fmaxf(maxY, py);
        }
        fillRect(img, (int32_t)lroundf(ox + minX * scale), (int32_t)lroundf(oy + minY * scale),
                 (int32_t)lroundf(ox + maxX * scale), (int32_t)lroundf(oy + maxY * scale), letters);
    }

    // A line of embers under the text and a few lamps above it.
    float unit = fmaxf(1.0f, scale);
    const uint8_t ember[3] = {255, 170, 60}, lamp[3] = {230, 236, 255};
    for (int i = 0; i < 9; i++)
        fillDisc(img, ox + scale * textW * (float)i / 8.0f, oy + scale * textH + 2.2f * unit, 0.6f * unit, ember);
    fillDisc(img, (float)img.width * 0.12f, (float)img.height * 0.18f, 0.9f * unit, lamp);
    fillDisc(img, (float)img.width * 0.86f, (float)img.height * 0.14f, 0.7f * unit, lamp);
    return img;
}
