// Burn mode: a front (a wavy line, a band or a wobbly circle) placed by the burn progress clears
// the image on one side, and the flames are born along that front instead of on bright pixels.
// Fronts are measured across the whole scaled image, so a strip or a scrolled preview shows its own
// part of the same burn.
#include <stdlib.h>
#include <string.h>
#include "engine/numeric.h"
#include "engine/render.h"

namespace {

int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

float largest(float a, float b, float e) {
    float m = a;
    if (b > m) m = b;
    if (e > m) m = e;
    return m;
}

// Kinds 2 and 6 run across the rows: their position is a row and their result a column.
bool acrossRows(int32_t k) { return k == 2 || k == 6; }

// ---- The base image ----------------------------------------------------------------------------

uint8_t* outPixel(const RenderContext& c, int32_t x, int32_t y) {
    return c.outData + (ptrdiff_t)y * c.outRowBytes + (ptrdiff_t)x * c.planes;
}

void keepPixel(const RenderContext& c, int32_t x, int32_t y) {
    const uint8_t* in = c.inData + (ptrdiff_t)y * c.inRowBytes + (ptrdiff_t)x * c.planes;
    memcpy(outPixel(c, x, y), in, (size_t)c.planes);
}

// Clearing every plane also makes the pixel fully transparent where the image has transparency.
void clearPixel(const RenderContext& c, int32_t x, int32_t y) { memset(outPixel(c, x, y), 0, (size_t)c.planes); }

void burnPixel(const RenderContext& c, int32_t x, int32_t y, bool burnt) {
    if (burnt)
        clearPixel(c, x, y);
    else
        keepPixel(c, x, y);
}

void keepArea(const RenderContext& c) {
    for (int32_t y = 0; y < c.H; y++)
        for (int32_t x = 0; x < c.W; x++) keepPixel(c, x, y);
}

void clearArea(const RenderContext& c) {
    for (int32_t y = 0; y < c.H; y++)
        for (int32_t x = 0; x < c.W; x++) clearPixel(c, x, y);
}

// Single front, by direction: which side of a front position burns, and what a front that falls
// before the range (-1) or past its end (-2) does to the whole line.
enum FrontTest : uint8_t { burnsAfter, burnsFrom, burnsBefore, burnsUpTo };
struct FrontRule {
    FrontTest test;
    bool burnsWhenBefore;
    bool burnsWhenPast;
};
const FrontRule frontRules[] = {
    {burnsAfter, true, false},  // 0
    {burnsFrom, true, false},   // 1
    {burnsAfter, true, false},  // 2 (columns)
    {burnsBefore, false, true}, // 3
    {burnsBefore, false, true}, // 4
    {burnsBefore, false, true}, // 5
    {burnsUpTo, false, true},   // 6 (columns)
    {burnsFrom, true, false},   // 7
};
static_assert(sizeof frontRules / sizeof frontRules[0] == 8, "one rule per burn direction");

// v is the pixel's row (its column for directions 2 and 6) in the scaled image.
bool frontBurns(int32_t k, int32_t f, int32_t v) {
    const FrontRule& rule = frontRules[k];
    if (f == -1) return rule.burnsWhenBefore;
    if (f < 0) return rule.burnsWhenPast;
    switch (rule.test) {
    case burnsAfter: return v > f;
    case burnsFrom: return v >= f;
    case burnsBefore: return v < f;
    case burnsUpTo: return v <= f;
    }
    return false;
}

void revealFront(const EngineState& e, const RenderContext& c, float p, int32_t k) {
    const RenderState& r = e.render;
    if (acrossRows(k)) {
        for (int32_t y = 0; y < c.H; y++) {
            int32_t f = burnFront(wrapAdd(y, c.burnOffsetY), p, r.scaledWidth, r.scaledHeight, (float)k);
            for (int32_t x = 0; x < c.W; x++) burnPixel(c, x, y, frontBurns(k, f, wrapAdd(x, c.burnOffsetX)));
        }
        return;
    }
    for (int32_t x = 0; x < c.W; x++) {
        int32_t f = burnFront(wrapAdd(x, c.burnOffsetX), p, r.scaledWidth, r.scaledHeight, (float)k);
        for (int32_t y = 0; y < c.H; y++) burnPixel(c, x, y, frontBurns(k, f, wrapAdd(y, c.burnOffsetY)));
    }
}

// Band between front a (further along) and front b. Negative fronts are the markers -1 and -2.
bool bandBurns(int32_t a, int32_t b, int32_t v, bool columns) {
    if (a >= 0) return (b < 0 || b <= v) && v <= a;
    if (b >= 0) return v >= b;
    if (columns) return true;
    return a != b; // both before the range or both past its end: the band has left the line
}

void revealBand(const EngineState& e, const RenderContext& c, float p, int32_t k) {
    const RenderState& r = e.render;
    const float tA = 0.5f + p / 2.0f;
    const float tB = 0.5f - p / 2.0f;
    if (acrossRows(k)) {
        for (int32_t y = 0; y < c.H; y++) {
            int32_t row = wrapAdd(y, c.burnOffsetY);
            int32_t a = burnFront(row, tA, r.scaledWidth, r.scaledHeight, 2.0f);
            int32_t b = burnFront(row, tB, r.scaledWidth, r.scaledHeight, 2.0f);
            for (int32_t x = 0; x < c.W; x++) burnPixel(c, x, y, bandBurns(a, b, wrapAdd(x, c.burnOffsetX), true));
        }
        return;
    }
    for (int32_t x = 0; x < c.W; x++) {
        int32_t col = wrapAdd(x, c.burnOffsetX);
        int32_t a = burnFront(col, tA, r.scaledWidth, r.scaledHeight, (float)k);
        int32_t b = burnFront(col, tB, r.scaledWidth, r.scaledHeight, (float)k);
        for (int32_t y = 0; y < c.H; y++) burnPixel(c, x, y, bandBurns(a, b, wrapAdd(y, c.burnOffsetY), false));
    }
}

// Shape 2 burns a hole from the centre, shape 3 burns inwards and leaves a disc.
void revealCircle(const EngineState& e, const RenderContext& c, float p, bool hole) {
    const RenderState& r = e.render;
    const int64_t cx = (int64_t)(r.scaledWidth / 2) - c.burnOffsetX;
    const int64_t cy = (int64_t)(r.scaledHeight / 2) - c.burnOffsetY;
    const float r0 = (float)(r.scaledWidth / 2) * p;
    for (int32_t y = 0; y < c.H; y++) {
        const float dy = (float)(y - cy);
        const float dy2 = dy * dy;
        for (int32_t x = 0; x < c.W; x++) {
            const float dx = (float)(x - cx);
            const float dx2 = dx * dx;
            float dist = sqrtF(dx2 + dy2);
            if (dist == 0.0f) dist = 1.0f;
            const float s = dy / dist;
            const float theta = x > cx ? asinF(s) : 3.141592f - asinF(s);
            const float limit = burnRadius(theta, p) * r0;
            const bool outside = dist > limit;
            burnPixel(c, x, y, hole ? !outside : outside);
        }
    }
}

// ---- The front as the flames' source -----------------------------------------------------------

// Whether an image pixel may carry flame: inside the host's selection, and by its transparency.
bool pixelFeeds(const RenderContext& c, const uint8_t* image, int32_t rowBytes, int32_t x, int32_t y, int invert,
                bool useMask) {
    if (useMask && c.maskData && c.maskData[(ptrdiff_t)y * c.maskRowBytes + x] == 0) return false;
    if (c.planes <= 3) return true;
    if (!image) return false;
    const uint8_t* px = image + (ptrdiff_t)y * rowBytes + (ptrdiff_t)x * c.planes;
    if (c.planes == 4) return invert ? px[3] == 0 : px[3] != 0;
    return invert ? (px[3] == 0 || px[4] == 0) : (px[3] != 0 || px[4] != 0);
}

void stampIfFeeds(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, int invert,
                  bool useMask, int64_t x, int64_t y) {
    if (x < 0 || x >= c.W || y < 0 || y >= c.H) return;
    if (!pixelFeeds(c, image, rowBytes, (int32_t)x, (int32_t)y, invert, useMask)) return;
    stampSquare((int32_t)x, (int32_t)y, c.W, c.H, map);
}

void traceLineFront(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map,
                    int invert, bool useMask, float progress) {
    const RenderState& r = e.render;
    const int32_t k = e.settings.burnDirection;
    if (acrossRows(k)) {
        for (int32_t y = 0; y < c.H; y++) {
            int32_t f = burnFront(wrapAdd(y, c.burnOffsetY), progress, r.scaledWidth, r.scaledHeight, (float)k);
            if (f >= 0) stampIfFeeds(c, image, rowBytes, map, invert, useMask, (int64_t)f - c.burnOffsetX, y);
        }
        return;
    }
    for (int32_t x = 0; x < c.W; x++) {
        int32_t f = burnFront(wrapAdd(x, c.burnOffsetX), progress, r.scaledWidth, r.scaledHeight, (float)k);
        if (f >= 0) stampIfFeeds(c, image, rowBytes, map, invert, useMask, x, (int64_t)f - c.burnOffsetY);
    }
}

// The circle is sampled about once per pixel of its rim. A progress far beyond 1 (a foreign block)
// makes the rim huge and the angle step too small to move the angle: the samples are capped.
enum { circleSampleLimit = 1 << 22 };

// Which samples of the rim can land in the area. A sample lies at the distance rho = burnRadius x
// Rc from the centre, in the direction of its angle; burnRadius lies between the larger of 0.843
// and 0.789 t and the larger of 1 and 1.012 t. Seen from the centre the area (widened by the
// rounding of a sample to its pixel and a generous allowance for float error) lies within a ring
// of distances and, when the centre is outside it, within an arc of angles. A sample outside
// either stamps nothing, so the trace only steps its angle there: the same stamps, and the same
// count of samples against the cap, without the sine and cosine work.
struct RimWindow {
    bool none;          // no sample can land
    bool anyAngle;      // the centre lies in the widened area
    double from, to;    // the arc, from < to, within (-2 pi, 2 pi)
};

const double twoPi = 6.283185307179586;

RimWindow rimWindow(const RenderContext& c, int32_t halfW, int32_t halfH, float rc, float g) {
    RimWindow w = {false, true, 0.0, 0.0};
    const double lo = g * 0.78 > 0.84 ? g * 0.78 : 0.84;
    const double hi = g * 1.02 > 1.0 ? g * 1.02 : 1.0;
    const double rhoLo = lo * rc * (1.0 - 1e-6), rhoHi = hi * rc * (1.0 + 1e-6);
    // A sample lands when offset <= trunc(position + half + 0.5) < offset + size, so position lies
    // in (offset - half - 1.5, offset + size - half - 0.5), give or take the float error.
    const double slack = 2.0 + 1e-5 * (rhoHi + fabs((double)halfW) + fabs((double)halfH) + fabs((double)c.burnOffsetX) +
                                       fabs((double)c.burnOffsetY) + c.W + c.H);
    const double x0 = (double)c.burnOffsetX - halfW - 1.5 - slack, x1 = (double)c.burnOffsetX + c.W - halfW - 0.5 + slack;
    const double y0 = (double)c.burnOffsetY - halfH - 1.5 - slack, y1 = (double)c.burnOffsetY + c.H - halfH - 0.5 + slack;
    const double nearX = x0 > 0.0 ? x0 : (x1 < 0.0 ? x1 : 0.0);
    const double nearY = y0 > 0.0 ? y0 : (y1 < 0.0 ? y1 : 0.0);
    const double farX = fabs(x0) > fabs(x1) ? fabs(x0) : fabs(x1);
    const double farY = fabs(y0) > fabs(y1) ? fabs(y0) : fabs(y1);
    if (rhoHi < sqrt(nearX * nearX + nearY * nearY) || rhoLo > sqrt(farX * farX + farY * farY)) {
        w.none = true;
        return w;
    }
    if (nearX == 0.0 && nearY == 0.0) return w;
    // The centre is outside: the area is seen under less than half a turn around the direction
    // of its middle.
    w.anyAngle = false;
    const double middle = atan2((y0 + y1) / 2.0, (x0 + x1) / 2.0);
    const double cornerX[4] = {x0, x1, x0, x1}, cornerY[4] = {y0, y0, y1, y1};
    double least = 0.0, most = 0.0;
    for (int i = 0; i < 4; i++) {
        double d = atan2(cornerY[i], cornerX[i]) - middle;
        if (d > twoPi / 2.0) d -= twoPi;
        if (d < -twoPi / 2.0) d += twoPi;
        if (d < least) least = d;
        if (d > most) most = d;
    }
    w.from = middle + least - 1e-6;
    w.to = middle + most + 1e-6;
    return w;
}

// Whether a sample at this angle (0 to 2 pi) points into the window's arc.
inline bool rimFacesArea(const RimWindow& w, float theta) {
    if (w.anyAngle) return true;
    const double t = theta;
    return (t >= w.from && t <= w.to) || (t >= w.from + twoPi && t <= w.to + twoPi);
}

void traceCircleFront(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes,
                      uint8_t* map, int invert, bool useMask, float g) {
    const RenderState& r = e.render;
    const int32_t halfW = r.scaledWidth / 2;
    const int32_t halfH = r.scaledHeight / 2;
    const float rc = (float)halfW * g;
    const float step = rc > 1.0f ? asinF(1.0f / rc) : 1.0f;
    // Rc up to 1 takes at most seven samples; offsets near the ends of int32 would let a sample
    // that truncates to INT32_MIN land: both are traced without the window.
    const bool bounded = rc > 1.0f && llabs((long long)c.burnOffsetX) < (1 << 30) &&
                         llabs((long long)c.burnOffsetY) < (1 << 30);
    const RimWindow window = bounded ? rimWindow(c, halfW, halfH, rc, g) : RimWindow{false, true, 0.0, 0.0};
    if (window.none) return;
    float theta = 0.0f;
    for (int32_t n = 0; theta <= 6.283184f && n < circleSampleLimit; n++) {
        if (rimFacesArea(window, theta)) {
            const float rho = burnRadius(theta, g) * rc;
            // Rounded in image coordinates first, so every strip rounds a sample the same way.
            int64_t x = (int64_t)truncToInt(cosF(theta) * rho + (float)halfW + 0.5f) - c.burnOffsetX;
            int64_t y = (int64_t)truncToInt(sinF(theta) * rho + (float)halfH + 0.5f) - c.burnOffsetY;
            stampIfFeeds(c, image, rowBytes, map, invert, useMask, x, y);
        }
        const float next = theta + step;
        if (!(next > theta)) break;
        theta = next;
    }
}

// ---- Births on the front -----------------------------------------------------------------------

bool cellLive(const uint8_t* map, int32_t w, int32_t h, int64_t x, int64_t y) {
    if (x < 0 || x >= w || y < 0 || y >= h) return false;
    return map[(size_t)y * (size_t)w + (size_t)x] != 0;
}

// A draw below the modulus; a non-positive modulus can place nothing.
int64_t randBelow(EngineState& e, int32_t n) {
    int32_t v = fireRand(e.random);
    return n > 0 ? v % n : -1;
}

} // namespace

int32_t burnFront(int32_t a, float t, int32_t c, int32_t d, float kind) {
    int32_t k = -1;
    for (int32_t i = 0; i < 8; i++)
        if (kind == (float)i) k = i;
    if (k < 0) return 0;
    // An image without width divides by zero below: every term becomes NaN and the front falls before the range.
    if (c == 0) return -1;
    const float r = (float)a / (float)c;
    const float q = 0.2f * (float)d;
    const float t2 = t * t;
    float termA, termB, termE, ripple;
    if (acrossRows(k)) {
        termA = 0.5f * sinF(3.141592f + 6.283184f * r) * t2;
        termB = 0.5f * sinF(7.5398208f * r);
        termE = (1.0f - cosF(6.283184f * r)) * t2;
        ripple = 0.5f * cosF((float)a / (0.02f * (float)c));
    } else {
        termA = t2 * sinF(3.141592f + 6.283184f * r);
        termB = sinF(7.5398208f * r);
        termE = (c / 4 <= a && a <= c - c / 4) ? t2 * (1.0f - cosF(6.283184f * r)) : 0.0f;
        ripple = cosF((float)a / (0.02f * (float)c));
    }
    const float m = largest(termA, termB, termE);
    const float wave = q * m - q + q * 0.0285714f * ripple; // q / 35
    float value;
    int32_t limit = d;
    switch (k % 4) {
    case 0: value = wave + (q + (float)d) * t; break;
    case 1: value = wave + (2.0f * (float)d + q) * t - (1.0f - r) * (float)d; break;
    case 3: value = wave + (2.0f * (float)d + q) * t - r * (float)d; break;
    default:
        value = wave + (q + (float)c) * t;
        limit = c;
        break;
    }
    const int32_t n = truncToInt(value + 0.5f);
    if (n < 0) return -1;
    if (n >= limit) return -2;
    return n;
}

float burnRadius(float theta, float t) {
    return largest(0.92f + sinF(6.0f * theta) / 13.0f, (0.9f + sinF(5.0f * theta) / 9.0f) * t,
                   (1.0f + cosF(4.0f * theta)) / 2.0f);
}

void revealBurn(const EngineState& e, const RenderContext& c) {
    if (c.W <= 0 || c.H <= 0 || c.planes <= 0 || !c.inData || !c.outData) return;
    const FireSettings& s = e.settings;
    const float p = (float)(c.finalRender ? s.phase : e.render.burnProgress) / 1000.0f;
    bool baseWritten = true;
    if (p <= 0.0f)
        keepArea(c);
    else if (p >= 1.0f)
        clearArea(c);
    else
        baseWritten = false;

    const int32_t k = s.burnDirection;
    if (s.burnShape == 0)
        revealBand(e, c, p, k);
    else if (s.burnShape == 1 && k <= 7)
        revealFront(e, c, p, k);
    else if (s.burnShape == 2 || s.burnShape == 3)
        revealCircle(e, c, p, s.burnShape == 2);
    else if (!baseWritten)
        keepArea(c); // no shape decides these pixels: the image shows through rather than stale output
}

void buildFrontSourceMap(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes,
                         uint8_t* map, int invert, bool useMask) {
    if (!map || c.W <= 0 || c.H <= 0) return;
    const FireSettings& s = e.settings;
    const float g = (float)e.render.burnProgress / 1000.0f;
    if (s.burnShape == 1) {
        traceLineFront(e, c, image, rowBytes, map, invert, useMask, g);
    } else if (s.burnShape == 0) {
        traceLineFront(e, c, image, rowBytes, map, invert, useMask, g / 2.0f + 0.5f);
        traceLineFront(e, c, image, rowBytes, map, invert, useMask, 0.5f - g / 2.0f);
    } else if (s.burnShape == 2 || s.burnShape == 3) {
        traceCircleFront(e, c, image, rowBytes, map, invert, useMask, g);
    }
}

void seedParticleOnFront(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i,
                         Particle* arr) {
    if (!arr || !map || i < 0 || i >= particleCapacity) return;
    Particle& p = arr[i];
    const FireSettings& s = e.settings;
    const RenderState& r = e.render;
    const float g = (float)r.burnProgress / 1000.0f;

    if (s.burnShape == 0 || s.burnShape == 1) {
        // The band's two fronts share the particles: odd ones on the leading front.
        float progress = g;
        if (s.burnShape == 0) progress = (i & 1) ? g / 2.0f + 0.5f : 0.5f - g / 2.0f;
        const int32_t k = s.burnDirection;
        for (int32_t n = 0; n < seedTries; n++) {
            int64_t x, y;
            if (acrossRows(k)) {
                y = randBelow(e, h);
                if (y < 0) continue;
                int32_t f = burnFront(wrapAdd((int32_t)y, c.burnOffsetY), progress, r.scaledWidth, r.scaledHeight,
                                      (float)k);
                if (f < 0) continue;
                x = (int64_t)f - c.burnOffsetX;
            } else {
                x = randBelow(e, w);
                if (x < 0) continue;
                int32_t f = burnFront(wrapAdd((int32_t)x, c.burnOffsetX), progress, r.scaledWidth, r.scaledHeight,
                                      (float)k);
                if (f < 0) continue;
                y = (int64_t)f - c.burnOffsetY;
            }
            if (cellLive(map, w, h, x, y)) {
                placeParticle(e, c, p, (int32_t)x, (int32_t)y);
                return;
            }
        }
        p.life = p.life0 = 0.0f;
        return;
    }
    if (s.burnShape == 2 || s.burnShape == 3) {
        const int32_t halfW = r.scaledWidth / 2;
        const int32_t halfH = r.scaledHeight / 2;
        const float theta = (float)(fireRand(e.random) % 2000) * 0.003141592f;
        const float rho = burnRadius(theta, g) * (float)halfW * g;
        int64_t x = (int64_t)truncToInt((float)halfW + cosF(theta) * rho + 0.5f) - c.burnOffsetX;
        int64_t y = (int64_t)truncToInt(sinF(theta) * rho + (float)halfH + 0.5f) - c.burnOffsetY;
        if (cellLive(map, w, h, x, y)) placeParticle(e, c, p, (int32_t)x, (int32_t)y);
    }
}

uint32_t failBirthOnFront(const EngineState& e, Particle& p) {
    const uint8_t shape = e.settings.burnShape;
    if (shape == 0 || shape == 1) { // every try draws once
        p.life = p.life0 = 0.0f;
        return seedTries;
    }
    return shape == 2 || shape == 3 ? 1 : 0; // one draw; the particle stays as it was
}

void stampSquare(int32_t x, int32_t y, int32_t W, int32_t H, uint8_t* map) {
    if (!map || W < 0 || H < 0) return;
    const int64_t stride = (int64_t)W + 4;
    const int64_t x0 = (int64_t)x - 2 < 0 ? 0 : (int64_t)x - 2;
    const int64_t x1 = (int64_t)x + 6 > (int64_t)W + 3 ? (int64_t)W + 3 : (int64_t)x + 6;
    const int64_t y0 = (int64_t)y - 2 < 0 ? 0 : (int64_t)y - 2;
    const int64_t y1 = (int64_t)y + 6 > (int64_t)H + 3 ? (int64_t)H + 3 : (int64_t)y + 6;
    if (x0 > x1) return;
    for (int64_t row = y0; row <= y1; row++) memset(map + row * stride + x0, 255, (size_t)(x1 - x0 + 1));
}
