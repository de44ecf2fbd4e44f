// Particle systems that feed the heat field: flame blobs orbit their birth cell and stamp a
// half-disc of heat rings below them; sparks climb one row per step, swaying, and mark their cell.
// Both are born only on non-zero cells of the step's seeding map and follow the wind when they
// write heat.
#include <stddef.h>
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

int32_t clampCount(int32_t n) { return n < 0 ? 0 : (n > particleCapacity ? particleCapacity : n); }

// The lifetime limit is a modulus: never below 1.
int32_t lifeLimit(const RenderContext& c) { return c.sparkLife < 1 ? 1 : c.sparkLife; }

void killParticle(Particle& p) {
    p.y = 0.0f;
    p.x = p.x0 = p.y0 = 0;
    p.life = p.life0 = 0.0f;
}

// Hot and cool rings only overwrite cells far enough below their own distance from 155, the
// brightest heat of the colouring.
int64_t overwriteBelow(int32_t v) {
    const int64_t d = 155 - (int64_t)v;
    return d < 0 ? -d : d;
}

// Cell a position lands on after the wind shift, or -1 outside [0, limit).
inline int64_t shiftedCell(int64_t pos, float shift, int32_t limit) {
    if (pos < INT32_MIN || pos > INT32_MAX) return -1;
    int32_t cell = truncToInt((float)(int32_t)pos + shift);
    return cell >= 0 && cell < limit ? cell : -1;
}

// A birth on a map without a live cell fails whatever it draws: the particle is left as the failed
// tries leave it, and the number of draws they take is returned for the caller to skip.
uint32_t failBirth(const EngineState& e, int32_t w, int32_t h, Particle& p) {
    if (e.settings.burn) return failBirthOnFront(e, p);
    killParticle(p);
    return w > 1 && h > 1 ? 2 * seedTries : 0;
}

void skipDraws(EngineState& e, uint32_t n) {
    if (n) fireRandSkip(e.random, fireRandJump(n));
}

} // namespace

void placeParticle(EngineState& e, const RenderContext& c, Particle& p, int32_t x, int32_t y) {
    p.x0 = p.x = x;
    p.y0 = y;
    p.y = (float)y;
    p.life = p.life0 = (float)(fireRand(e.random) % lifeLimit(c));
    p.size = (float)(fireRand(e.random) % 100 + 100) * 0.005f;
}

void seedParticle(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i,
                  Particle* arr) {
    if (map && map == c.blankMap && arr && i >= 0 && i < particleCapacity) {
        skipDraws(e, failBirth(e, w, h, arr[i]));
        return;
    }
    if (e.settings.burn) {
        seedParticleOnFront(e, c, w, h, map, i, arr);
        return;
    }
    if (!arr || i < 0 || i >= particleCapacity) return;
    Particle& p = arr[i];
    // The last column and row are never birth places; a field without them has none.
    if (map && w > 1 && h > 1) {
        for (int t = 0; t < seedTries; t++) {
            int32_t x = fireRand(e.random) % (w - 1);
            int32_t y = fireRand(e.random) % (h - 1);
            if (!map[(size_t)y * (size_t)w + (size_t)x]) continue;
            placeParticle(e, c, p, x, y);
            return;
        }
    }
    killParticle(p);
}

void seedParticles(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, Particle* arr) {
    if (!arr) return;
    // The spark count serves both arrays.
    const int32_t n = clampCount(c.sparkCount);
    for (int32_t i = 0; i < n; i++) {
        if (fireRand(e.random) % 3 != 0)
            seedParticle(e, c, w, h, map, i, arr);
        else
            killParticle(arr[i]);
    }
}

void followMovedSource(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, Particle* arr) {
    if (!arr) return;
    const int32_t n = clampCount(c.blobCount);
    const int32_t larger = w > h ? w : h;
    const int32_t reach = 2 + larger / 100;
    auto live = [&](int32_t x, int32_t y) {
        return map && x >= 0 && y >= 0 && x < w - 1 && y < h - 1 && map[(size_t)y * (size_t)w + (size_t)x] != 0;
    };
    for (int32_t i = 0; i < n; i++) {
        Particle& p = arr[i];
        if (p.life <= 0.0f || live(p.x0, p.y0)) continue;
        // The nearest live cell (the first in row order among the nearest), if one is in reach.
        int64_t best = INT64_MAX;
        int32_t bx = 0, by = 0;
        for (int32_t dy = -reach; dy <= reach; dy++)
            for (int32_t dx = -reach; dx <= reach; dx++) {
                const int64_t d = (int64_t)dx * dx + (int64_t)dy * dy;
                if (d < best && d <= (int64_t)reach * reach && live(p.x0 + dx, p.y0 + dy)) best = d, bx = dx, by = dy;
            }
        if (best == INT64_MAX) {
            p.life = 0.0f;
            continue;
        }
        p.x0 += bx;
        p.y0 += by;
    }
}

void stepSparks(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat,
                Particle* arr) {
    if (!arr) return;
    const RenderState& rs = e.render;
    const int32_t n = clampCount(c.sparkCount);
    const int32_t L = lifeLimit(c);
    const float chaos = (float)e.settings.sparkChaos;
    const float span = (float)((int64_t)10 * rs.scaledHeight);
    // Living sparks draw nothing, so the draws of failed births can be skipped together.
    const bool blank = map && map == c.blankMap;
    uint32_t skipped = 0;
    for (int32_t i = 0; i < n; i++) {
        Particle& p = arr[i];
        if (p.life == 0.0f) {
            if (blank)
                skipped += failBirth(e, w, h, p);
            else
                seedParticle(e, c, w, h, map, i, arr);
            continue;
        }
        // Sway grows towards the middle of the life and fades in over the first 50 steps.
        float a = p.life > (float)(L / 2) ? 0.0002f * (float)L * p.life : 0.0002f * (float)L * ((float)L - p.life);
        float age = p.life0 - p.life;
        if (age < 50.0f) a *= age * 0.02f;
        p.y = p.y - 1.0f;
        float phi = chaos * ((p.y - (float)p.y0) + (float)p.x) / span;
        float sway = a * sinF(phi);
        p.x = truncToInt((i & 1) ? (float)p.x0 + sway : (float)p.x0 - sway);
        p.life = p.life - 1.0f;
        if (!(p.y >= 0.0f && p.y < (float)h && p.x >= 0 && p.x < w) || !heat) continue;
        int32_t tx = truncToInt((float)p.x + rs.windShiftX);
        int32_t ty = truncToInt(p.y + rs.windShiftY);
        if (tx >= 0 && tx < w && ty >= 0 && ty < h) heat[(size_t)ty * (size_t)w + (size_t)tx] = sparkHeat;
    }
    skipDraws(e, skipped);
}

void stepBlobs(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat,
               Particle* arr) {
    if (!arr) return;
    const FireSettings& s = e.settings;
    const float width = (float)e.render.scaledWidth;
    const float k = (float)s.turbulence * 100.0f / width;
    const float r = width * (float)s.amplitude * 0.0006666667f;
    float f = (float)s.speckle * width * 0.000392157f;
    if (f < 1.0f) f = 1.0f;
    const int32_t n = clampCount(c.blobCount);
    const bool blank = map && map == c.blankMap; // as for the sparks
    uint32_t skipped = 0;
    // The stamps only write heat, which nothing in this loop reads: they are noted here and made
    // afterwards in the same order, by bands of rows at once.
    struct Stamp {
        int32_t x, y;
        uint8_t radius;
    };
    Stamp stamps[particleCapacity];
    int32_t stampCount = 0;
    for (int32_t i = 0; i < n; i++) {
        Particle& p = arr[i];
        if (p.life <= 0.0f) {
            if (blank)
                skipped += failBirth(e, w, h, p);
            else
                seedParticle(e, c, w, h, map, i, arr);
            continue;
        }
        float theta = k * p.life;
        p.y = (float)p.y0 + r * sinF(theta);
        p.x = truncToInt((float)p.x0 + r * cosF(theta));
        stamps[stampCount++] = Stamp{p.x, truncToInt(p.y), (uint8_t)truncToInt(f * p.size)};
        // Past the end of its orbit a blob shrinks away.
        p.life = p.life - 0.001f;
        if (p.life <= 1.0f) {
            p.size = p.size - 0.01f;
            if (p.size <= 0.0f) p.life = 0.0f;
        }
    }
    skipDraws(e, skipped);
    if (stampCount == 0 || !map || !heat || w <= 0 || h <= 0) return;
    forRowBands(e, h, bandCount(e, h, 64), [&](int32_t, int32_t y0, int32_t y1) {
        for (int32_t j = 0; j < stampCount; j++)
            stampDiscRows(e, w, h, map, heat, stamps[j].radius, stamps[j].x, stamps[j].y, y0, y1);
    });
}

void stampDisc(const EngineState& e, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, uint8_t radius,
               int32_t cx, int32_t cy) {
    stampDiscRows(e, w, h, map, heat, radius, cx, cy, 0, h);
}

void stampDiscRows(const EngineState& e, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, uint8_t radius,
                   int32_t cx, int32_t cy, int32_t y0, int32_t y1) {
    const int32_t R = 2 * radius;
    if (R == 0 || !map || !heat || w <= 0 || h <= 0) return;
    // Every ring point lies within R columns of the centre and at most R rows below it, so the
    // wind-shifted cells are worked out once per column and row offset (-1: outside, or outside
    // rows y0 to y1 - 1). The row grows with the offset: offsets past `lastRow` plot nothing here.
    const float wx = e.render.windShiftX, wy = e.render.windShiftY;
    int64_t cols[2 * 2 * 255 + 1], rowStarts[2 * 255 + 1];
    int32_t lastRow = -1;
    for (int32_t o = 0; o <= R; o++) {
        const int64_t y = shiftedCell((int64_t)cy + o, wy, h);
        const bool inside = y >= y0 && y < y1;
        rowStarts[o] = inside ? y * w : -1;
        if (inside) lastRow = o;
    }
    if (lastRow < 0) return;
    for (int32_t o = -R; o <= R; o++) cols[o + R] = shiftedCell((int64_t)cx + o, wx, w);
    const int64_t* col = cols + R;
    for (int32_t n = R; n >= 0; n--) {
        const int32_t v = truncToInt(127.0f + 127.0f * (float)n / (float)R);
        const int64_t below = overwriteBelow(v);
        auto plot = [&](int64_t x, int64_t rowStart) {
            if (x < 0 || rowStart < 0) return;
            const size_t at = (size_t)(rowStart + x);
            if (heat[at] < below && map[at]) heat[at] = (uint8_t)v;
        };
        // Lower half of the ring of radius n, traced in half-cell units.
        int32_t i = 1, t = 2 * n, g = 2 * n - 1;
        while (t >= i) {
            const int32_t l = i / 2, m = t / 2;
            if (l > lastRow) break; // l only grows and m stays above it
            plot(col[l], rowStarts[m]);
            plot(col[m], rowStarts[l]);
            plot(col[-l], rowStarts[m]);
            plot(col[-m], rowStarts[l]);
            if (2 * g - t >= 0) {
                i = i + 1;
                g = g - i;
            } else {
                i = i + 1;
                t = t - 1;
                g = g + t - i;
            }
        }
    }
}

void stampHeat(const EngineState& e, int32_t px, int32_t py, int32_t w, int32_t h, int32_t v, uint8_t* heat,
               const uint8_t* map) {
    if (!heat || !map) return;
    const int64_t x = shiftedCell(px, e.render.windShiftX, w);
    const int64_t y = shiftedCell(py, e.render.windShiftY, h);
    if (x < 0 || y < 0) return;
    const size_t at = (size_t)y * (size_t)w + (size_t)x;
    if (map[at] && heat[at] < overwriteBelow(v)) heat[at] = (uint8_t)v;
}
