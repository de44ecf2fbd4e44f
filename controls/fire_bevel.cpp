// The lit bevel of labelBevel labels: four faces around the frame, shifted while the label is
// pressed, each filled with a slightly shrunken copy of the frame brightened by its light.
#include <string.h>
#include "controls/fire_controls.h"
#include "controls/fire_frame.h"
#include "engine/numeric.h"

// Each face is the quadrilateral between one side of the frame and the rectangle bevelInset inside
// it; with w = 40, h = 20 the bottom face is (0,0), (40,0), (32,8), (8,8). Point 4 repeats point
// 0, so edge 4 joins two equal points.
void bevelBuild(BevelGeometry* bevel, int32_t w, int32_t h) {
    const double W = w, H = h, c = bevelInset;
    const BevelPoint corners[4][4] = {
        {{0, 0}, {W, 0}, {W - c, c}, {c, c}},             // bottom
        {{W, 0}, {W, H}, {W - c, H - c}, {W - c, c}},     // right
        {{W, H}, {0, H}, {c, H - c}, {W - c, H - c}},     // top
        {{0, H}, {0, 0}, {c, c}, {c, H - c}},             // left
    };
    memset(bevel, 0, sizeof *bevel);
    bevel->count = 5;
    for (int k = 0; k < 4; ++k) {
        BevelFace& face = bevel->faces[k];
        face.count = 5;
        for (int p = 0; p < 4; ++p) face.points[p] = corners[k][p];
        face.points[4] = corners[k][0];
        for (int e = 0; e < 5; ++e) {
            face.edges[e][0] = (uint8_t)e;
            face.edges[e][1] = (uint8_t)((e + 1) % 5);
        }
    }
}

void bevelShift(BevelGeometry* bevel, int32_t a) {
    // A negative shift is ignored until face 0's first corner lies left of x = 0, as a positive
    // shift of at least 2 leaves it.
    if (a < 0 && bevel->faces[0].points[0].x < 0) return;
    // a = 5 moves x by -2 and y by +5; a = -5 moves x by +3 and y by -5. Point 4 of each face is
    // not moved.
    int32_t half = a >= 0 ? a / 2 : -((1 - a) / 2); // rounded toward minus infinity
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 4; ++p) {
            bevel->faces[k].points[p].x -= half;
            bevel->faces[k].points[p].y += a;
        }
    }
}

void bevelLight(uint8_t* rgb, const uint8_t* rgbCopy, int32_t w, int32_t h, const BevelGeometry& bevel) {
    static const int32_t light[4] = {76, 51, 102, 216}; // trunc(0.3, 0.2, 0.4, 0.85 x 255)
    if (!rgb || !rgbCopy || w <= 0 || h <= 0) return;
    int32_t h2 = h / 2, w2 = w / 2;
    for (int k = 0; k < 4; ++k) {
        const BevelFace& face = bevel.faces[k];
        int32_t points = face.count < 0 ? 0 : face.count > 5 ? 5 : face.count;
        if (points == 0) continue;
        double top = face.points[0].y, bottom = face.points[0].y;
        for (int p = 1; p < points; ++p) {
            if (face.points[p].y > top) top = face.points[p].y;
            if (face.points[p].y < bottom) bottom = face.points[p].y;
        }
        int32_t first = top >= (double)(h - 1) ? h - 1 : truncToInt(top);
        // Rows run from the face's highest y down to just above its lowest; row 0 is never lit.
        for (int32_t n = first; n >= 1 && (double)n > bottom; --n) {
            bool crossed = false;
            int32_t left = 0, right = 0;
            for (int e = 0; e < 5; ++e) {
                int a = face.edges[e][0], b = face.edges[e][1];
                if (a >= points || b >= points) continue;
                const BevelPoint& P = face.points[a];
                const BevelPoint& Q = face.points[b];
                // Horizontal edges, the closing edge included, cross no row and would divide by
                // zero.
                if (P.y == Q.y) continue;
                double lo = P.y < Q.y ? P.y : Q.y, hi = P.y < Q.y ? Q.y : P.y;
                if ((double)n < lo || (double)n > hi) continue;
                double x = P.x + ((double)n - P.y) * (Q.x - P.x) / (Q.y - P.y);
                int32_t xi = truncToInt(x + 0.5);
                // The leftmost and rightmost crossings of row n bound the span; the first crossing
                // sets both.
                if (!crossed || xi < left) left = xi;
                if (!crossed || xi > right) right = xi;
                crossed = true;
            }
            if (!crossed) continue;
            if (right > w - 1) right = w - 1;
            if (left < 0) left = 0;
            if (left > w - 1) left = w - 1;
            // Source row pulled 30% toward the middle: h = 20, n = 18 gives trunc(10 + 5.6 + 0.5)
            // = 16.
            int32_t row = truncToInt((float)h2 + 0.7f * (float)(n - h2) + 0.5f);
            if (row < 0) row = 0;
            if (row > h - 1) row = h - 1;
            // The right end is excluded, and a span with right below left fills nothing.
            for (int32_t u = left; u < right; ++u) {
                int32_t col = truncToInt((float)w2 + 0.7f * (float)(u - w2) + 0.5f);
                if (col < 0) col = 0;
                if (col > w - 1) col = w - 1;
                // Reading rgbCopy keeps faces already lit from feeding later ones; the left face
                // adds 216, saturating at 255.
                const uint8_t* s = rgbCopy + ((ptrdiff_t)row * w + col) * 3;
                uint8_t* t = rgb + ((ptrdiff_t)n * w + u) * 3;
                for (int c = 0; c < 3; ++c) {
                    int32_t v = s[c] + light[k];
                    t[c] = (uint8_t)(v > 255 ? 255 : v);
                }
            }
        }
    }
}
