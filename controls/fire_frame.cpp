// Byte-buffer computations of the flame-animated controls (see fire_frame.h). Every index is
// checked against the buffer it addresses: the sizes come from descriptors, which any caller
// may fill with any value.
#include "controls/fire_frame.h"
#include <stdlib.h>
#include <string.h>
#include "controls/fire_controls.h"
#include "engine/engine.h"
#include "engine/numeric.h"

const uint8_t (*fireColorTable())[3] { return builtInPalette; }

// Bytes for a w x rows buffer, or 0 for a non-positive size or more than fireMaxPixels pixels; 200
// x 40 at 3 bytes gives 24000.
size_t fireBufferBytes(int32_t w, int32_t rows, int32_t bytesPerPixel) {
    if (w <= 0 || rows <= 0 || bytesPerPixel <= 0) return 0;
    int64_t pixels = (int64_t)w * rows;
    if (pixels > fireMaxPixels) return 0;
    return (size_t)pixels * (size_t)bytesPerPixel;
}

// A bottom-up view of a top-down buffer: w = 10, h = 4 puts base at byte 90 with stride -30, so
// view row 0 is the last stored row.
PixelView pictureOfBuffer(uint8_t* buffer, int32_t w, int32_t h) {
    PixelView v = {buffer, w, h, (ptrdiff_t)w * 3, 3};
    if (h > 0) {
        v.base = buffer + (ptrdiff_t)(h - 1) * w * 3;
        v.stride = -(ptrdiff_t)w * 3;
    }
    return v;
}

PixelView viewOfBuffer(uint8_t* buffer, int32_t w, int32_t h) {
    PixelView v = {buffer, w, h, (ptrdiff_t)w * 3, 3};
    return v;
}

// ---- Heat ----

void fireDiffuse(uint8_t* heat, int32_t w, int32_t h, bool labelDecay) {
    if (!heat || w <= 0 || h <= 2) return;
    // Heat rises one row per call: row r + 1 becomes the mean of rows r - 1 and r and r's two
    // neighbours. Going down from the top reads each row before it is overwritten; at x = 0 and w
    // - 1 the neighbours are the adjacent rows' end pixels.
    for (int32_t r = h - 2; r >= 1; --r) {
        for (int32_t x = 0; x < w; ++x) {
            ptrdiff_t i = (ptrdiff_t)r * w + x;
            heat[i + w] = (uint8_t)((heat[i - w] + heat[i + 1] + heat[i - 1] + heat[i]) / 4);
            // A read cell above 12 loses 12; label heat also loses 3 from 4..12, so 10 becomes 7
            // in a label and stays 10 in a slider.
            if (heat[i] > 12)
                heat[i] -= 12;
            else if (labelDecay && heat[i] > 3)
                heat[i] -= 3;
        }
    }
}

void fireLabelSparks(uint8_t* heat, const uint8_t* mask, int32_t w, int32_t h, int32_t d) {
    // Cells of e = 10..14 pixels; about one in five is skipped, the rest get an n x n spark, n =
    // e/2 .. e - 1, hotter away from both centre lines: n = 9, g = 4 gives 16 x 15.9375 = 255 at
    // the corners.
    int32_t e = 10 + toolkitRand() % 5;
    if (!heat || !mask || w <= 0 || h <= 0) return;
    int32_t half = e / 2;
    for (int32_t s = 0; s < h - d - 1; s += e) {
        for (int32_t f = d; f < w; f += e) {
            if (toolkitRand() % 5 == 0) continue;
            int32_t n = half + toolkitRand() % half;
            int32_t g = n / 2;
            for (int32_t i = 0; i < n; ++i) {
                int32_t row = s + i;
                // The pressed offset looks up to five rows above the picture: no letters there.
                int32_t maskRow = row + d;
                if (row <= 1 || row >= h || maskRow >= h) continue;
                for (int32_t j = 0; j < n; ++j) {
                    int32_t col = f + j;
                    if (col >= w) break;
                    // Heat lands only over letters, looked up d rows and d columns away; rows 0
                    // and 1 stay unheated.
                    if (mask[(ptrdiff_t)maskRow * w + (col - d)] == 0) continue;
                    int32_t v = truncToInt((float)(abs(i - g) * abs(j - g)) * 15.9375f);
                    heat[(ptrdiff_t)row * w + col] = (uint8_t)v;
                }
            }
        }
    }
}

// ---- Label colouring ----

void fireLabelMask(const uint8_t* background, int32_t w, int32_t h, uint8_t* mask) {
    if (!background || !mask || w <= 0 || h <= 0) return;
    // The first stored pixel is the key colour; mask rows are flipped from the bottom-up
    // background.
    const uint8_t* key = background;
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* row = background + (ptrdiff_t)(h - 1 - j) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 3;
            bool differs = p[0] != key[0] || p[1] != key[1] || p[2] != key[2];
            mask[(ptrdiff_t)j * w + x] = differs ? 255 : 0;
        }
    }
}

float fireLabelWeight(int32_t v, int32_t level, int32_t h) {
    // For a level below h the weight is the heat's share of 255; otherwise it starts at 0.5, so v
    // = 100 gives 0.762.
    if (level < h) return (float)v / 255.0f;
    return 0.5f + (float)v * 0.002617801f;
}

uint8_t fireBlendChannel(float w, uint8_t background, uint8_t flame) {
    return (uint8_t)truncToInt((1.0f - w) * (float)background + w * (float)flame);
}

uint32_t fireLabelPlainColour(uint8_t v, const uint8_t* bg, int32_t level, int32_t h) {
    // The flame entry is red first and bg blue first; the result puts red in the low byte, as the
    // Win32 RGB macro does.
    const uint8_t* flame = fireColorTable()[v]; // red, green, blue
    float w = fireLabelWeight(v, level, h);
    uint32_t r = fireBlendChannel(w, bg[2], flame[0]);
    uint32_t g = fireBlendChannel(w, bg[1], flame[1]);
    uint32_t b = fireBlendChannel(w, bg[0], flame[2]);
    return r | (g << 8) | (b << 16);
}

void fireLabelEdgeZoom(uint8_t* rgb, const uint8_t* rgbCopy, int32_t w, int32_t h, float b) {
    if (!rgb || !rgbCopy || w <= 0 || h <= 0) return;
    int32_t h2 = h / 2, w2 = w / 2;
    // Only the outer bevelInset rows top and bottom are redrawn, from rows and columns pulled
    // toward the centre by g, which climbs from b at j = 0 toward 1: b = 0.7, h = 20, j = 0 gives
    // t1 = 3 and t2 = 16.
    for (int32_t j = 0; j < bevelInset && j < w - j; ++j) {
        float g = b + (float)j * (1.0f - b) / 8.0f;
        int32_t t1 = truncToInt((float)h2 + g * (float)(j - h2) + 0.5f);
        int32_t t2 = truncToInt((float)h2 + g * (float)(h - h2 - j - 1) + 0.5f);
        int32_t low = j, high = h - 1 - j;
        // Labels lower than 16 rows have fewer edge rows than the zoom: rows outside are skipped.
        bool lowOk = low < h && t1 >= 0 && t1 < h;
        bool highOk = high >= 0 && t2 >= 0 && t2 < h;
        for (int32_t u = j; u <= w - j - 1; ++u) {
            int32_t s = truncToInt((float)w2 + g * (float)(u - w2) + 0.5f);
            if (s < 0 || s >= w) continue;
            if (lowOk) memcpy(rgb + ((ptrdiff_t)low * w + u) * 3, rgbCopy + ((ptrdiff_t)t1 * w + s) * 3, 3);
            if (highOk) memcpy(rgb + ((ptrdiff_t)high * w + u) * 3, rgbCopy + ((ptrdiff_t)t2 * w + s) * 3, 3);
        }
    }
}

void fireLabelColour24(const LabelFrameInput& in, const uint8_t* heat, const uint8_t* mask, const uint8_t* background,
                       uint8_t* rgb, uint8_t* rgbCopy) {
    int32_t w = in.w, h = in.h;
    if (!heat || !mask || !background || !rgb || !rgbCopy || w <= 0 || h <= 0) return;
    const uint8_t(*table)[3] = fireColorTable();
    ptrdiff_t count = (ptrdiff_t)w * h;
    // Heat becomes a flame colour stored blue first, as the background is.
    for (ptrdiff_t p = 0; p < count; ++p) {
        const uint8_t* c = table[heat[p]];
        rgb[p * 3 + 0] = c[2];
        rgb[p * 3 + 1] = c[1];
        rgb[p * 3 + 2] = c[0];
    }
    float b = in.b;
    // Only an unpressed label blends letter pixels over the background; b = 1 means no sparks this
    // step and becomes a 0.9 zoom.
    if (in.d == 0) {
        if (b == 1.0f) b = 0.9f;
        for (int32_t j = 0; j < h; ++j) {
            const uint8_t* bgRow = background + (ptrdiff_t)(h - 1 - j) * w * 3;
            for (int32_t x = 0; x < w; ++x) {
                ptrdiff_t p = (ptrdiff_t)j * w + x;
                if (mask[p] == 0) continue;
                float wt = fireLabelWeight(heat[p], in.level, h);
                for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = fireBlendChannel(wt, bgRow[x * 3 + c], rgb[p * 3 + c]);
            }
        }
    }
    // The copy precedes zoom and bevel so both read the unaltered frame; the bevel is lit only
    // while the level exceeds the height.
    memcpy(rgbCopy, rgb, (size_t)count * 3);
    if (in.zoom) fireLabelEdgeZoom(rgb, rgbCopy, w, h, b);
    if (in.bevel && in.level > h) bevelLight(rgb, rgbCopy, w, h, *in.bevel);
}

// ---- Slider ----

SliderTrack sliderTrack(int32_t w, int32_t h, int32_t valueLow, int32_t valueHigh) {
    SliderTrack t;
    t.w = w;
    t.h = h;
    t.valueLow = valueLow;
    t.valueHigh = valueHigh;
    int64_t range = (int64_t)valueHigh - valueLow;
    // Zero range and zero travel become 1 to keep divisions finite; each end keeps h pixels, so w
    // = 200, h = 20 over 0..100 gives scale 1.6.
    if (range == 0) range = 1;
    int64_t travel = (int64_t)w - 2 * (int64_t)h;
    t.scale = (float)travel / (float)range;
    if (t.scale == 0.0f) t.scale = 1.0f;
    return t;
}

int32_t sliderValueFromX(const SliderTrack& t, int32_t x) {
    // With that track x = 5 clamps to 20 and reads 0; x = 100 reads 80 / 1.6 = 50.
    if (x < t.h) x = t.h;
    if (x > t.w - t.h) x = t.w - t.h;
    return truncToInt((float)(x - t.h) / t.scale + (float)t.valueLow);
}

int32_t sliderPosition(const SliderTrack& t, int32_t value) {
    int64_t pos = (int64_t)t.h + truncToInt((float)((int64_t)value - t.valueLow) * t.scale + 0.5f);
    // A lens centred farther out than any control's width plus radius changes nothing.
    if (pos < -100000) pos = -100000;
    if (pos > 100000) pos = 100000;
    return (int32_t)pos;
}

int32_t sliderSparkStart(int32_t pos, int32_t e, int32_t w) {
    // pos = 195, e = 12, w = 200 gives min(189, 188) = 188, keeping the cell on the strip.
    int32_t start = pos - e / 2;
    if (start > w - e) start = w - e;
    if (start < 0) start = 0; // also when the strip is narrower than a spark cell
    return start;
}

void fireSliderSparks(uint8_t* heat, int32_t w, int32_t h, int32_t start, int32_t e, bool raised) {
    int32_t half = e / 2;
    if (half <= 0) return;
    int32_t n = half + toolkitRand() % half;
    if (!heat || w <= 0 || h <= 0) return;
    int32_t g = n / 2, up = h / 4;
    // Row 0 is never heated; raised copies each row h/4 higher. The centre cell (i = j = g = 4)
    // gets trunc(4 x 15.9375) = 63.
    for (int32_t i = 1; i < n && i < h; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            int32_t col = start + j;
            if (col >= w) break;
            if (col < 0) continue;
            int32_t v = truncToInt((float)(g - (g - abs(i - g)) * abs(j - g)) * 15.9375f);
            heat[(ptrdiff_t)i * w + col] = (uint8_t)v;
            if (raised && i + up < h) heat[(ptrdiff_t)(i + up) * w + col] = (uint8_t)v;
        }
    }
}

void fireSliderLighten(const uint8_t* heat, const uint8_t* background, uint8_t* rgb, int32_t w, int32_t h) {
    if (!heat || !background || !rgb || w <= 0 || h <= 0) return;
    const uint8_t(*table)[3] = fireColorTable();
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* bgRow = background + (ptrdiff_t)(h - 1 - r) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            ptrdiff_t p = (ptrdiff_t)r * w + x;
            const uint8_t* c = table[heat[p]];
            const uint8_t* bg = bgRow + x * 3;
            uint8_t* t = rgb + p * 3;
            // Per channel the brighter of flame and background wins.
            t[0] = c[2] > bg[0] ? c[2] : bg[0];
            t[1] = c[1] > bg[1] ? c[1] : bg[1];
            t[2] = c[0] > bg[2] ? c[0] : bg[2];
        }
    }
}

// ---- Frames ----

bool fireLabelReady(const FireAnim& a) {
    if (a.width <= 0 || a.height <= 0 || !a.heat || !a.mask || !a.background || !a.rgbCopy) return false;
    return a.mode == 0 || a.rgb;
}

bool fireSliderReady(const FireAnim& a) {
    return a.width > 0 && a.height > 0 && a.heat && a.rgb && a.rgbCopy && a.background;
}

// Height 20: level 30 gives offset 5, level 29 gives 0.
int32_t fireLabelPressOffset(const FireAnim& a) { return a.level > a.height + 9 ? 5 : 0; }

bool fireLabelStep(ControlDesc* d) {
    FireAnim& a = d->anim;
    if (!fireLabelReady(a)) return false;
    int32_t W = a.width, H = a.height;
    int32_t offset = fireLabelPressOffset(a);
    float b = 1.0f;
    // Sparks only while the level exceeds the height, and they set the edge zoom to 0.7; mode 2
    // zooms the edges, mode 1 lights the bevel.
    if (toolkit.controlFlames) {
        fireDiffuse(a.heat, W, H, true);
        if (a.level > H) {
            fireLabelSparks(a.heat, a.mask, W, H, offset);
            b = 0.7f;
        }
    }
    if (a.mode != 0) {
        LabelFrameInput in = {W, H, a.level, offset, b, a.mode == 2, a.mode == 1 ? &a.bevel : nullptr};
        fireLabelColour24(in, a.heat, a.mask, a.background, a.rgb, a.rgbCopy);
    }
    return true;
}

bool fireSliderStep(ControlDesc* d, const TextImage* text) {
    FireAnim& a = d->anim;
    if (!fireSliderReady(a)) return false;
    int32_t W = a.width, H = a.height;
    SliderTrack track = sliderTrack(W, H, d->valueLow, d->valueHigh);
    int32_t pos = sliderPosition(track, d->value);
    if (toolkit.controlFlames) {
        fireDiffuse(a.heat, W, H, false);
        int32_t e = 10 + toolkitRand() % 5;
        int32_t start = sliderSparkStart(pos, e, W);
        if (a.level > H) fireSliderSparks(a.heat, W, H, start, e, a.mode == 2);
    }
    fireSliderLighten(a.heat, a.background, a.rgb, W, H);
    // The copy precedes the caption, so the lens at pos is given the flame picture without it; the
    // value text is drawn last.
    memcpy(a.rgbCopy, a.rgb, (size_t)W * (size_t)H * 3);
    PixelView picture = pictureOfBuffer(a.rgb, W, H);
    captionOverlay(picture, d->caption, true);
    fireLens(viewOfBuffer(a.rgbCopy, W, H), viewOfBuffer(a.rgb, W, H), pos, H / 2, H / 2);
    if (text) valueTextOverlay(picture, *text);
    return true;
}
