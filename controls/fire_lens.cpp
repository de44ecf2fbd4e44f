// What lies over the fire slider's strip: the caption, the value text and the magnifying lens
// at the value's position.
#include "controls/fire_frame.h"
#include "engine/numeric.h"

// The caption's eight rows land on the picture's last eight rows (y = H - 8 to H - 1), and caption
// column x goes to W/2 - 40 + x. For W = 200 that is columns 60 to 139. Zero intensities leave the
// picture as it is, and pixels outside the view are skipped, so a picture narrower than 80 or
// shorter than 8 is clipped.
void captionOverlay(const PixelView& picture, const uint8_t caption[640], bool keepBlue) {
    int32_t W = picture.width, H = picture.height;
    for (int32_t i = 0; i < 8; ++i) {
        int32_t y = H - 8 + i;
        if (y < 0 || y >= H) continue;
        for (int32_t x = 0; x < 80; ++x) {
            uint8_t E = caption[i * 80 + x];
            int32_t px = W / 2 - 40 + x;
            if (E == 0 || !viewContains(picture, px, y)) continue;
            uint8_t* p = viewPixel(picture, px, y);
            if (!keepBlue) p[0] = 0;
            p[1] = E;
            p[2] = E;
        }
    }
}

// Only the overlap of the requested part and the image is read, at most min(rows, height) x
// min(columns, width). Each text pixel with any non-zero colour byte is written as blue 0, green
// 0, red 255 at column W/2 + x and row y. The text therefore starts at the horizontal centre of
// the top rows.
void valueTextOverlay(const PixelView& picture, const TextImage& text) {
    if (!text.pixels) return;
    int32_t rows = text.rows < text.height ? text.rows : text.height;
    int32_t cols = text.columns < text.width ? text.columns : text.width;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* src = text.pixels + (ptrdiff_t)y * text.stride;
        for (int32_t x = 0; x < cols; ++x) {
            const uint8_t* t = src + x * 4;
            int32_t px = picture.width / 2 + x;
            if ((t[0] | t[1] | t[2]) == 0 || !viewContains(picture, px, y)) continue;
            uint8_t* p = viewPixel(picture, px, y);
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    }
}

// Only the first three bytes move, so a fourth byte in a 32-bit view keeps its value. A copy is
// dropped when either point falls outside its view.
static inline void lensCopy(const PixelView& src, const PixelView& dst, int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
    if (!viewContains(dst, dx, dy) || !viewContains(src, sx, sy)) return;
    uint8_t* d = viewPixel(dst, dx, dy);
    const uint8_t* s = viewPixel(src, sx, sy);
    uint8_t b = s[0], g = s[1], r = s[2];
    d[0] = b;
    d[1] = g;
    d[2] = r;
}

// Rings are drawn from radius r down to 0. Each destination offset (g, m) on ring n takes the
// source at (g x s, m x s), rounded, where s = (1 - (n/r)^4) x 0.899. At n = r, s is 0, so the rim
// copies the centre pixel. For r = 10 and n = 5, s is about 0.843. Ring 0 draws nothing, because k
// = 0 fails k >= i at once.
void fireLens(const PixelView& src, const PixelView& dst, int32_t cx, int32_t cy, int32_t r) {
    if (r <= 0 || !src.base || !dst.base) return;
    // The centre is kept within +-100000 by its callers and r within 16383: no overflow below.
    for (int32_t n = r; n >= 0; --n) {
        float q = (float)n / (float)r;
        float s = (1.0f - q * q * q * q) * 0.899f;
        // A midpoint walk over one octant in doubled coordinates, halved into g and m and mirrored
        // eight ways. For n = 1 the first pass writes (0, ±1) and (±1, 0), and the second writes
        // the four diagonals; k then drops to 1 and the loop ends.
        int32_t k = 2 * n, i = 1, f = k - 1;
        while (k >= i) {
            int32_t g = i / 2, m = k / 2;
            int32_t l = truncToInt((float)g * s + 0.5f);
            int32_t o = truncToInt((float)m * s + 0.5f);
            lensCopy(src, dst, cx + g, cy + m, cx + l, cy + o);
            lensCopy(src, dst, cx - g, cy + m, cx - l, cy + o);
            lensCopy(src, dst, cx + g, cy - m, cx + l, cy - o);
            lensCopy(src, dst, cx - g, cy - m, cx - l, cy - o);
            lensCopy(src, dst, cx + m, cy + g, cx + o, cy + l);
            lensCopy(src, dst, cx - m, cy + g, cx - o, cy + l);
            lensCopy(src, dst, cx + m, cy - g, cx + o, cy - l);
            lensCopy(src, dst, cx - m, cy - g, cx - o, cy - l);
            // f carries the walk's distance error. When 2f - k is negative, the next point also
            // steps half a unit inward.
            if (2 * f - k < 0) {
                f += k - 2 - i;
                k -= 1;
            } else {
                f -= i + 1;
            }
            i += 1;
        }
    }
}
