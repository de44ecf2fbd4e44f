// A video's camera moves: the picture slides between frames, and a fire that stays where it was
// would leave the things it burns on. The slide is found as one shift of the whole picture by
// matching brightness at halved sizes (coarse to fine, the mean absolute difference over the part
// both pictures share), and the fire is moved along with it.
#include <stdint.h>
#include <string.h>
#include "engine/render.h"

namespace {

enum {
    motionCoarsestSide = 48, // the coarsest level's larger side at most
    motionCoarseReach = 6,   // pixels searched each way at the coarsest level
};

// Sum of |a - b| over the part of the two w x h levels that overlaps when b is a shifted by
// (dx, dy) (b(x + dx, y + dy) against a(x, y)), every `step`th row and column; the count of
// pixels compared goes to *count.
uint64_t shiftedDifference(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h, int32_t dx, int32_t dy,
                           int32_t step, uint64_t* count) {
    const int32_t x0 = dx < 0 ? -dx : 0, x1 = dx > 0 ? w - dx : w;
    const int32_t y0 = dy < 0 ? -dy : 0, y1 = dy > 0 ? h - dy : h;
    uint64_t sum = 0, n = 0;
    for (int32_t y = y0; y < y1; y += step) {
        const uint8_t* pa = a + (size_t)y * w;
        const uint8_t* pb = b + (size_t)(y + dy) * w + dx;
        for (int32_t x = x0; x < x1; x += step) {
            const int d = pa[x] - pb[x];
            sum += (uint64_t)(d < 0 ? -d : d);
        }
        n += (uint64_t)((x1 - x0 + step - 1) / step);
    }
    *count = n;
    return sum;
}

// Whether difference a over count ca is smaller than b over cb.
bool smallerMean(uint64_t a, uint64_t ca, uint64_t b, uint64_t cb) { return a * cb < b * ca; }

// The levels of the picture of `c`: its brightness, then each level's 2 x 2 means.
bool buildLevels(const RenderContext& c, PictureMotion* m) {
    memset(m, 0, sizeof *m);
    int32_t w = c.W, h = c.H;
    for (int k = 0; k < motionMostLevels && w >= 1 && h >= 1; k++) {
        uint8_t* level = (uint8_t*)engineAlloc((size_t)w * (size_t)h);
        if (!level) return false;
        m->levels[k] = level, m->widths[k] = w, m->heights[k] = h, m->count = k + 1;
        if (k == 0) {
            for (int32_t y = 0; y < h; y++) {
                const uint8_t* in = c.inData + (ptrdiff_t)y * c.inRowBytes;
                for (int32_t x = 0; x < w; x++, in += c.planes)
                    level[(size_t)y * w + x] = (uint8_t)((in[0] * 77 + in[1] * 150 + in[2] * 29) >> 8);
            }
        } else {
            const uint8_t* up = m->levels[k - 1];
            const int32_t uw = m->widths[k - 1];
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    const uint8_t* p = up + (size_t)(2 * y) * uw + 2 * x;
                    level[(size_t)y * w + x] = (uint8_t)((p[0] + p[1] + p[uw] + p[uw + 1] + 2) >> 2);
                }
        }
        if ((w > h ? w : h) <= motionCoarsestSide) break;
        w /= 2, h /= 2;
    }
    return true;
}

} // namespace

void releasePictureMotion(PictureMotion& m) {
    for (int k = 0; k < m.count; k++) engineFree(m.levels[k]);
    memset(&m, 0, sizeof m);
}

bool findPictureMotion(EngineState& e, const RenderContext& c, int32_t* dx, int32_t* dy) {
    *dx = *dy = 0;
    if (!c.inData || c.planes < 3 || c.W < 8 || c.H < 8) return false;
    PictureMotion now;
    if (!buildLevels(c, &now)) {
        releasePictureMotion(now);
        releasePictureMotion(e.motion);
        return false;
    }
    PictureMotion& was = e.motion;
    const bool comparable = was.count == now.count && was.widths[0] == now.widths[0] && was.heights[0] == now.heights[0];
    bool found = false;
    if (comparable) {
        const int top = now.count - 1;
        // The coarsest level: every shift within reach (at most a quarter of a side).
        const int32_t cw = now.widths[top], ch = now.heights[top];
        int32_t reachX = cw / 4 < motionCoarseReach ? cw / 4 : motionCoarseReach;
        int32_t reachY = ch / 4 < motionCoarseReach ? ch / 4 : motionCoarseReach;
        int32_t bx = 0, by = 0;
        uint64_t bestCount = 0;
        uint64_t best = shiftedDifference(was.levels[top], now.levels[top], cw, ch, 0, 0, 1, &bestCount);
        for (int32_t y = -reachY; y <= reachY; y++)
            for (int32_t x = -reachX; x <= reachX; x++) {
                uint64_t n = 0;
                const uint64_t d = shiftedDifference(was.levels[top], now.levels[top], cw, ch, x, y, 1, &n);
                const bool nearer = x * x + y * y < bx * bx + by * by;
                if (n && (smallerMean(d, n, best, bestCount) || (d * bestCount == best * n && nearer)))
                    best = d, bestCount = n, bx = x, by = y;
            }
        // Each finer level: the coarser shift doubled, and one pixel around it.
        for (int k = top - 1; k >= 0; k--) {
            const int32_t w = now.widths[k], h = now.heights[k];
            const int32_t step = k == 0 ? 2 : 1; // the picture's own size: every other pixel is enough
            const int32_t cx = bx * 2, cy = by * 2;
            bestCount = 0;
            best = UINT64_MAX;
            for (int32_t y = cy - 1; y <= cy + 1; y++)
                for (int32_t x = cx - 1; x <= cx + 1; x++) {
                    if (x <= -w / 2 || x >= w / 2 || y <= -h / 2 || y >= h / 2) continue;
                    uint64_t n = 0;
                    const uint64_t d = shiftedDifference(was.levels[k], now.levels[k], w, h, x, y, step, &n);
                    if (n && (best == UINT64_MAX || smallerMean(d, n, best, bestCount))) best = d, bestCount = n, bx = x, by = y;
                }
            if (best == UINT64_MAX) bx = cx, by = cy;
        }
        // Accepted when it explains the change clearly better than no shift at all.
        if (bx != 0 || by != 0) {
            uint64_t n0 = 0, nb = 0;
            const uint64_t still = shiftedDifference(was.levels[0], now.levels[0], c.W, c.H, 0, 0, 2, &n0);
            const uint64_t moved = shiftedDifference(was.levels[0], now.levels[0], c.W, c.H, bx, by, 2, &nb);
            found = nb > 0 && moved * 4 * n0 < still * 3 * nb;
        }
        if (found) *dx = bx, *dy = by;
    }
    releasePictureMotion(was);
    was = now;
    return found;
}

void shiftFire(EngineState& e, const RenderContext& c, int32_t dx, int32_t dy) {
    RenderState& r = e.render;
    const int32_t fw = c.fieldWidth, fh = c.fieldHeight;
    uint8_t* const fields[2] = {r.heatField, r.dropMap};
    for (uint8_t* field : fields) {
        if (!field) continue;
        // Rows in the order that reads each before it is overwritten.
        for (int32_t k = 0; k < fh; k++) {
            const int32_t y = dy > 0 ? fh - 1 - k : k;
            uint8_t* row = field + (size_t)y * fw;
            const int32_t from = y - dy;
            if (from < 0 || from >= fh) {
                memset(row, 0, (size_t)fw);
                continue;
            }
            const uint8_t* src = field + (size_t)from * fw;
            if (dx >= fw || -dx >= fw) {
                memset(row, 0, (size_t)fw);
            } else if (dx >= 0) {
                memmove(row + dx, src, (size_t)(fw - dx));
                memset(row, 0, (size_t)dx);
            } else {
                memmove(row, src - dx, (size_t)(fw + dx));
                memset(row + fw + dx, 0, (size_t)-dx);
            }
        }
    }
    Particle* const sets[2] = {e.blobs, e.sparks};
    for (Particle* set : sets)
        for (int32_t i = 0; i < particleCapacity; i++) {
            Particle& p = set[i];
            if (p.life <= 0.0f) continue;
            p.x0 += dx, p.y0 += dy, p.x += dx;
            p.y += (float)dy;
        }
}
