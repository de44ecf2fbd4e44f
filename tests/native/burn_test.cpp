// Burn mode: the front, the reveal of the base image, the front as flame source and births on it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// An image of W x H pixels with input, output and host mask; every input byte is non-zero so a
// cleared pixel never looks kept.
struct Picture {
    // W and H are in pixels; planes is the number of bytes in each pixel.
    int32_t W, H, planes;
    // in and out are row-major with the planes of a pixel stored next to each other; mask has one
    // byte per pixel and the same row order.
    std::vector<uint8_t> in, out, mask;
};

// Builds a W x H picture with a varied input, a non-zero output fill and a full host mask.
Picture makePicture(int32_t W, int32_t H, int32_t planes) {
    Picture p{W, H, planes, {}, {}, {}};
    p.in.resize((size_t)W * H * planes);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            for (int32_t b = 0; b < planes; b++)
                p.in[((size_t)y * W + x) * planes + b] = (uint8_t)(1 + (x * 7 + y * 13 + b * 29) % 250);
    // The output starts at 0xA5, not 0, so a pixel the pass never writes is not counted as
    // cleared.
    p.out.assign(p.in.size(), 0xA5);
    // A mask byte of 255 for every pixel means the host mask covers the whole picture.
    p.mask.assign((size_t)W * H, 255);
    return p;
}

// The part of the picture at (left, top) of size w x h, as the render pass would hand it over.
RenderContext partOf(Picture& p, int32_t left, int32_t top, int32_t w, int32_t h) {
    RenderContext c;
    // Zeroing first leaves every context field not set below at 0.
    memset(&c, 0, sizeof c);
    c.W = w;
    c.H = h;
    c.planes = p.planes;
    // Both strides are those of the whole picture, so a part reads and writes the whole picture's
    // buffers in place, and strips rendered one after another fill one shared output.
    c.inRowBytes = c.outRowBytes = p.W * p.planes;
    c.inData = p.in.data() + (size_t)top * c.inRowBytes + (size_t)left * p.planes;
    c.outData = p.out.data() + (size_t)top * c.outRowBytes + (size_t)left * p.planes;
    c.maskData = p.mask.data() + (size_t)top * p.W + left;
    c.maskRowBytes = p.W;
    // The field is the size of the front source map: 4 columns and 5 rows more than the part. The
    // StampSquare test shows that stamps reach into this margin.
    c.fieldWidth = w + 4;
    c.fieldHeight = h + 5;
    // sparkLife bounds the life of a birth: the line-front test expects life to be a draw modulo
    // 37.
    c.sparkLife = 37;
    // The offsets place the part in the scaled image, so fronts are computed in whole-image
    // coordinates whatever part is rendered.
    c.burnOffsetX = left;
    c.burnOffsetY = top;
    c.finalRender = true;
    return c;
}

// The whole picture as one part, at offset (0, 0).
RenderContext wholeOf(Picture& p) { return partOf(p, 0, 0, p.W, p.H); }

const uint8_t* inPixel(const Picture& p, int32_t x, int32_t y) { return &p.in[((size_t)y * p.W + x) * p.planes]; }
const uint8_t* outPixel(const Picture& p, int32_t x, int32_t y) { return &p.out[((size_t)y * p.W + x) * p.planes]; }

// A pixel is cleared only when every one of its planes, transparency included, is zero in the
// output.
bool cleared(const Picture& p, int32_t x, int32_t y) {
    for (int32_t b = 0; b < p.planes; b++)
        if (outPixel(p, x, y)[b] != 0) return false;
    return true;
}

// A pixel is kept when all of its output planes equal its input planes.
bool kept(const Picture& p, int32_t x, int32_t y) {
    return memcmp(outPixel(p, x, y), inPixel(p, x, y), (size_t)p.planes) == 0;
}

int countCleared(const Picture& p) {
    int n = 0;
    for (int32_t y = 0; y < p.H; y++)
        for (int32_t x = 0; x < p.W; x++) n += cleared(p, x, y);
    return n;
}

int countKept(const Picture& p) {
    int n = 0;
    for (int32_t y = 0; y < p.H; y++)
        for (int32_t x = 0; x < p.W; x++) n += kept(p, x, y);
    return n;
}

// Turns burn on, sets a 60 x 40 scaled image to match the pictures most tests build, and sets burn
// progress to 0, so final renders depend only on the phase.
struct BurnFixture : EngineFixture {
    void SetUp() override {
        defaultSettings(&e.settings);
        e.settings.burn = 1;
        e.render.scaledWidth = 60;
        e.render.scaledHeight = 40;
        e.render.burnProgress = 0;
    }
    // Sets shape, direction and phase together, because every test case varies all three.
    void burnWith(int shape, int direction, int32_t phase) {
        e.settings.burnShape = (uint8_t)shape;
        e.settings.burnDirection = (uint8_t)direction;
        e.settings.phase = phase;
    }
};

// ---- burnFront and burnRadius ------------------------------------------------------------------

TEST(BurnFront, GivesPositionsAndMarkers) {
    // a is the position along the front, t the progress fraction, c and d the two extents and kind
    // the front's type; expected is the exact result.
    struct Case {
        int32_t a;
        float t;
        int32_t c, d;
        float kind;
        int32_t expected;
    };
    // -1 marks a position before the range or an extent of 0, and -2 marks one past its end. Kinds
    // 8, 1.5, -1 and NaN all give 0, and the extreme integers in the last case give -1 without
    // trouble.
    const Case cases[] = {
        {25, 0.5f, 100, 50, 0, 30},    {25, 0.5f, 100, 50, 1, 17},  {25, 0.5f, 100, 50, 2, 50},
        {25, 0.5f, 100, 50, 3, 42},    {70, 0.4f, 90, 61, 1, 30},   {13, 0.3f, 90, 61, 3, 30},
        {80, 0.6f, 90, 61, 0, 37},     {37, 0.3f, 90, 61, 2, 20},   {-5, 0.5f, 100, 50, 0, 21},
        {0, 0.0f, 100, 50, 0, -1},     // before the range
        {0, 1.0f, 100, 50, 0, -2},     // past its end
        {70, 0.8f, 90, 61, 1, -2},     {25, 0.5f, 0, 50, 0, -1},    // no width
        {25, 0.5f, 100, 50, 8, 0},     {25, 0.5f, 100, 50, 1.5f, 0}, {25, 0.5f, 100, 50, -1, 0},
        {25, 0.5f, 100, 50, NAN, 0},   {INT32_MAX, 0.5f, INT32_MIN, INT32_MAX, 3, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.expected, burnFront(k.a, k.t, k.c, k.d, k.kind)) << "a " << k.a << " t " << k.t << " kind " << k.kind;
}

// For kinds 0 to 3, kind k and kind k + 4 must give the same front at every progress, including
// both ends, and at positions outside 0..62.
TEST(BurnFront, KindsFourApartGiveTheSameFront) {
    const float ts[] = {0.0f, 0.25f, 0.5f, 0.8f, 1.0f};
    for (int k = 0; k < 4; k++)
        for (float t : ts)
            for (int32_t a = -3; a < 70; a++)
                ASSERT_EQ(burnFront(a, t, 63, 41, (float)k), burnFront(a, t, 63, 41, (float)(k + 4)))
                    << "kind " << k << " a " << a << " t " << t;
}

// With no progress the radius at angle 0 is exactly 1, and at progress 0.1 every angle keeps it
// between 0.8430 and 1.
TEST(BurnRadius, RipplesBetweenItsBounds) {
    EXPECT_FLOAT_EQ(1.0f, burnRadius(0.0f, 0.0f));
    EXPECT_NEAR(0.92f - 1.0f / 13.0f, burnRadius(3.141592f / 4.0f, 0.0f), 1e-6f);
    EXPECT_NEAR(0.9f + 1.0f / 9.0f, burnRadius(3.141592f / 10.0f, 1.0f), 1e-6f);
    // i from 0 to 628 steps the angle through 0..6.28 in hundredths of a radian.
    for (int i = 0; i <= 628; i++) {
        float r = burnRadius((float)i * 0.01f, 0.1f);
        ASSERT_GE(r, 0.8430f);
        ASSERT_LE(r, 1.0f);
    }
}

// ---- revealBurn --------------------------------------------------------------------------------

TEST_F(BurnFixture, ProgressAtTheEndsKeepsOrClears) {
    // Each case sets the settings and the render mode and gives the exact numbers of kept and
    // cleared pixels.
    struct Case {
        int shape, direction;
        int32_t phase, burnProgress;
        bool finalRender;
        int expectKept, expectCleared; // -1: not checked
    };
    // 60 x 40 = 2400 pixels.
    const int all = 60 * 40;
    const Case cases[] = {
        {2, 0, 0, 500, true, all, 0},   // the hole has radius 0
        {3, 0, 0, 500, true, 0, all},   // so the disc has too
        {2, 0, 1000, 0, false, all, 0}, // a preview uses the burn progress
        {7, 0, 1000, 0, true, 0, all},  // unknown shape: the clearing stays
        {1, 9, 1000, 0, true, 0, all},  // unknown direction: likewise
        {7, 0, 0, 0, true, all, 0},
        {1, 9, 500, 0, true, all, 0},   // nothing decides: the image shows through
        {5, 0, 500, 0, true, all, 0},
    };
    // Each case starts from a new picture, so no output from an earlier case is counted.
    for (const Case& k : cases) {
        burnWith(k.shape, k.direction, k.phase);
        e.render.burnProgress = k.burnProgress;
        Picture p = makePicture(60, 40, 3);
        RenderContext c = wholeOf(p);
        // Overriding finalRender is what turns a case into a preview.
        c.finalRender = k.finalRender;
        revealBurn(e, c);
        EXPECT_EQ(k.expectKept, countKept(p)) << "shape " << k.shape << " phase " << k.phase;
        EXPECT_EQ(k.expectCleared, countCleared(p)) << "shape " << k.shape << " phase " << k.phase;
    }
}

TEST_F(BurnFixture, FullProgressCircleKeepsWhatItsRuleKeeps) {
    // At p = 1 the radius is about 30 around (30, 20): the corners lie outside, the centre inside.
    for (int shape : {2, 3}) {
        burnWith(shape, 0, 1000);
        Picture p = makePicture(60, 40, 3);
        revealBurn(e, wholeOf(p));
        // Shape 2 clears inside the circle and keeps the corners; shape 3 keeps the inside and
        // clears the corners.
        const bool hole = shape == 2;
        EXPECT_EQ(hole, cleared(p, 30, 20)) << shape;
        EXPECT_EQ(!hole, kept(p, 30, 20)) << shape;
        EXPECT_EQ(hole, kept(p, 0, 0)) << shape;
        EXPECT_EQ(hole, kept(p, 59, 39)) << shape;
        EXPECT_EQ(!hole, cleared(p, 59, 0)) << shape;
    }
}

TEST_F(BurnFixture, HalfwayFrontSplitsEveryColumnAlongAWavyLine) {
    // Direction 4 burns the rows above the front, direction 0 the rows below it; the front row
    // itself survives both.
    Picture up = makePicture(60, 40, 3), down = makePicture(60, 40, 3);
    burnWith(1, 4, 500);
    revealBurn(e, wholeOf(up));
    burnWith(1, 0, 500);
    revealBurn(e, wholeOf(down));
    // These track the shortest and longest burnt run over all columns, to show that the front is
    // not flat.
    int lowest = 40, highest = 0;
    for (int32_t x = 0; x < 60; x++) {
        int burntAbove = 0, burntBelow = 0;
        for (int32_t y = 0; y < 40; y++) {
            // The reveal never writes a mix: each pixel is either all zero or an exact copy of the
            // input.
            ASSERT_TRUE(cleared(up, x, y) || kept(up, x, y));
            ASSERT_TRUE(cleared(down, x, y) || kept(down, x, y));
            burntAbove += cleared(up, x, y);
            burntBelow += cleared(down, x, y);
        }
        // The cleared rows of direction 4 are a run from the top.
        for (int32_t y = 0; y < 40; y++) ASSERT_EQ(y < burntAbove, cleared(up, x, y)) << x << "," << y;
        // 40 rows minus the one front row that both directions keep gives 39.
        EXPECT_EQ(39, burntAbove + burntBelow) << x;
        // At phase 500 the front crosses each column between rows 12 and 26, around the middle.
        EXPECT_GE(burntAbove, 12) << x;
        EXPECT_LE(burntAbove, 26) << x;
        if (burntAbove < lowest) lowest = burntAbove;
        if (burntAbove > highest) highest = burntAbove;
    }
    EXPECT_GE(highest - lowest, 3); // wavy, not straight
}

// With shape 0 at phase 0, every line is cleared at exactly one place, its front, and everywhere
// else is kept.
TEST_F(BurnFixture, BandWithoutWidthClearsOnlyTheFront) {
    for (int direction : {0, 2, 5}) {
        burnWith(0, direction, 0);
        Picture p = makePicture(60, 40, 3);
        revealBurn(e, wholeOf(p));
        // With direction 2 the front is a column position for each row; with directions 0 and 5 it
        // is a row position for each column.
        const bool columns = direction == 2;
        const int32_t lines = columns ? 40 : 60, across = columns ? 60 : 40;
        int total = 0;
        for (int32_t i = 0; i < lines; i++) {
            // The band cleared at phase 0 is expected to sit at the front burnFront gives for
            // progress 0.5. Columns use kind 2, and the other directions use their own number.
            const int32_t f = burnFront(i, 0.5f, 60, 40, columns ? 2.0f : (float)direction);
            for (int32_t j = 0; j < across; j++) {
                const int32_t x = columns ? j : i, y = columns ? i : j;
                ASSERT_EQ(j == f, cleared(p, x, y)) << direction << ": " << x << "," << y;
                ASSERT_EQ(j != f, kept(p, x, y));
                total += j == f;
            }
        }
        // The front must land inside the picture on more than half the lines, so the check does
        // not pass on empty lines.
        EXPECT_GT(total, lines / 2) << direction;
    }
}

// With 4 and 5 planes, shape 2 at phase 0 leaves the output equal to the input, and shape 3 zeroes
// every byte, including the planes after the third.
TEST_F(BurnFixture, ClearingIncludesTheTransparencyPlanes) {
    for (int32_t planes : {4, 5}) {
        for (int shape : {2, 3}) {
            burnWith(shape, 0, 0);
            Picture p = makePicture(7, 5, planes);
            // The scaled size must match the 7 x 5 picture, because the front is computed from the
            // scaled size.
            e.render.scaledWidth = 7;
            e.render.scaledHeight = 5;
            revealBurn(e, wholeOf(p));
            if (shape == 2)
                EXPECT_EQ(p.in, p.out) << planes;
            else
                EXPECT_EQ(std::vector<uint8_t>(p.in.size(), 0), p.out) << planes;
        }
    }
}

// A final render in strips (rows or columns) reveals exactly what a render in one piece does.
TEST_F(BurnFixture, StripsRevealWhatOnePieceReveals) {
    struct Case {
        int shape, direction;
        int32_t phase;
    };
    const Case cases[] = {
        {0, 0, 300}, {0, 2, 300}, {0, 5, 800}, {0, 6, 950}, {0, 3, 600}, {1, 0, 900}, {1, 1, 500},
        {1, 2, 700}, {1, 3, 200}, {1, 4, 500}, {1, 5, 150}, {1, 6, 900}, {1, 7, 600}, {1, 0, 100},
        {1, 4, 950}, {2, 0, 600}, {3, 0, 400}, {0, 9, 500},
    };
    // The strips are uneven on purpose: 13, 13 and 14 rows, and 17, 24 and 19 columns.
    const int32_t rowCuts[] = {0, 13, 26, 40};
    const int32_t colCuts[] = {0, 17, 41, 60};
    for (const Case& k : cases) {
        burnWith(k.shape, k.direction, k.phase);
        Picture whole = makePicture(60, 40, 4);
        revealBurn(e, wholeOf(whole));
        Picture rows = makePicture(60, 40, 4), cols = makePicture(60, 40, 4);
        for (int s = 0; s < 3; s++) {
            // Each strip carries its own offset, so the front it reveals is placed in whole-image
            // coordinates.
            revealBurn(e, partOf(rows, 0, rowCuts[s], 60, rowCuts[s + 1] - rowCuts[s]));
            revealBurn(e, partOf(cols, colCuts[s], 0, colCuts[s + 1] - colCuts[s], 40));
        }
        EXPECT_EQ(whole.out, rows.out) << "shape " << k.shape << " direction " << k.direction << " phase " << k.phase;
        EXPECT_EQ(whole.out, cols.out) << "shape " << k.shape << " direction " << k.direction << " phase " << k.phase;
        // This confirms that each case clears something, so equal outputs are not just untouched
        // pictures.
        EXPECT_GT(countCleared(whole), 0);
    }
}

// ---- The front source map ----------------------------------------------------------------------

std::vector<uint8_t> frontMap(const EngineState& e, const RenderContext& c, const Picture& p, int invert,
                              bool useMask) {
    // The map is zeroed at the field size of the context and filled from the part's input, read
    // with the whole picture's row stride.
    std::vector<uint8_t> map((size_t)c.fieldWidth * c.fieldHeight, 0);
    // invert selects the inverted pixel test; useMask makes the host mask count as well.
    buildFrontSourceMap(e, c, c.inData, p.W * p.planes, map.data(), invert, useMask);
    return map;
}

// Counts the cells of a map that are non-zero.
int countSet(const std::vector<uint8_t>& map) {
    int n = 0;
    for (uint8_t v : map) n += v != 0;
    return n;
}

// Transparent in a diagonal stripe pattern, so the pixel test depends on the row it reads.
Picture stripedPicture() {
    Picture p = makePicture(60, 40, 4);
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 60; x++)
            if ((x + 2 * y) % 7 < 2) p.in[((size_t)y * 60 + x) * 4 + 3] = 0;
    return p;
}

TEST_F(BurnFixture, StripsTraceTheFrontOfOnePiece) {
    struct Case {
        int shape, direction;
        int32_t progress;
    };
    const Case cases[] = {
        {0, 0, 300}, {0, 2, 600}, {0, 7, 300}, {1, 0, 500}, {1, 2, 400}, {1, 4, 700}, {1, 6, 200},
        {1, 3, 850}, {2, 0, 700}, {3, 0, 1000}, {2, 0, 300},
    };
    const int32_t cuts[] = {0, 13, 26, 40};
    const int32_t colCuts[] = {0, 17, 41, 60};
    for (const Case& k : cases) {
        // The phase stays 0, and the progress is given through burnProgress.
        burnWith(k.shape, k.direction, 0);
        e.render.burnProgress = k.progress;
        Picture p = stripedPicture();
        const std::vector<uint8_t> whole = frontMap(e, wholeOf(p), p, 0, true);
        // The whole map is 60 + 4 = 64 cells wide; each row strip spans all 60 columns, so it has
        // the same stride.
        const int32_t stride = 64;
        int compared = 0;
        for (int s = 0; s < 3; s++) {
            // Rows: a cell belongs to this strip alone when every point that can stamp it lies in the strip.
            const int32_t top = cuts[s], h = cuts[s + 1] - top;
            const std::vector<uint8_t> strip = frontMap(e, partOf(p, 0, top, 60, h), p, 0, true);
            // Only rows from top + 6 to top + h - 3 are compared, because nearer rows may also be
            // stamped from the next strip. The first strip starts at 0 and the last ends at 43.
            // For example, the strip with top 13 and h 13 compares rows 19 to 23.
            const int32_t lo = top == 0 ? 0 : top + 6, hi = top + h == 40 ? 43 : top + h - 3;
            for (int32_t r = lo; r <= hi; r++)
                for (int32_t col = 0; col < stride; col++) {
                    ASSERT_EQ(whole[(size_t)r * stride + col], strip[(size_t)(r - top) * stride + col])
                        << "shape " << k.shape << " direction " << k.direction << " cell " << col << "," << r;
                    // Counts matched cells that are set, so at least some compared cells carry a
                    // stamp.
                    compared += whole[(size_t)r * stride + col] != 0;
                }
            // Columns likewise.
            const int32_t left = colCuts[s], w = colCuts[s + 1] - left;
            const std::vector<uint8_t> band = frontMap(e, partOf(p, left, 0, w, 40), p, 0, true);
            // Column bands have stride w + 4 and compare columns left + 6 to left + w - 3; the
            // first band starts at 0 and the last ends at 63.
            const int32_t clo = left == 0 ? 0 : left + 6, chi = left + w == 60 ? 63 : left + w - 3;
            for (int32_t r = 0; r < 44; r++)
                for (int32_t col = clo; col <= chi; col++)
                    ASSERT_EQ(whole[(size_t)r * stride + col], band[(size_t)r * (w + 4) + col - left])
                        << "shape " << k.shape << " direction " << k.direction << " cell " << col << "," << r;
        }
        EXPECT_GT(compared, 0) << "shape " << k.shape << " direction " << k.direction;
    }
}

TEST_F(BurnFixture, PixelTestDecidesWhereTheFrontFeeds) {
    burnWith(1, 4, 0);
    e.render.burnProgress = 500;
    Picture opaque = makePicture(60, 40, 4);
    Picture clear = makePicture(60, 40, 4);
    // Sets every transparency byte to 0.
    for (size_t i = 3; i < clear.in.size(); i += 4) clear.in[i] = 0;
    Picture masked = makePicture(60, 40, 3);
    // Three planes with a host mask of 0 everywhere, so only the mask can stop the front here.
    masked.mask.assign(masked.mask.size(), 0);
    Picture five = makePicture(60, 40, 5);
    // Five planes with byte 3 of each pixel set to 0.
    for (size_t i = 3; i < five.in.size(); i += 5) five.in[i] = 0; // the fifth plane still feeds

    // The reference is the opaque picture read without the mask; every other map here must match
    // it or be empty.
    const std::vector<uint8_t> reference = frontMap(e, wholeOf(opaque), opaque, 0, false);
    ASSERT_GT(countSet(reference), 0);
    EXPECT_EQ(0, countSet(frontMap(e, wholeOf(clear), clear, 0, false)));
    EXPECT_EQ(reference, frontMap(e, wholeOf(clear), clear, 1, false));
    EXPECT_EQ(0, countSet(frontMap(e, wholeOf(opaque), opaque, 1, false)));
    EXPECT_EQ(0, countSet(frontMap(e, wholeOf(masked), masked, 0, true)));
    EXPECT_EQ(reference, frontMap(e, wholeOf(masked), masked, 0, false));
    EXPECT_EQ(reference, frontMap(e, wholeOf(five), five, 0, false));
    EXPECT_EQ(reference, frontMap(e, wholeOf(five), five, 1, false)); // byte 3 is zero
}

TEST_F(BurnFixture, SmallCircleIsSampledOncePerRadian) {
    // Rc = 6 x 0.1 = 0.6: the angle advances by one radian, 0 to 6.
    burnWith(2, 0, 0);
    e.render.scaledWidth = 12;
    e.render.scaledHeight = 12;
    e.render.burnProgress = 100;
    Picture p = makePicture(12, 12, 3);
    const std::vector<uint8_t> map = frontMap(e, wholeOf(p), p, 0, false);
    std::vector<uint8_t> expected(map.size(), 0);
    // 6 is half of 12, the centre of the circle being at (6, 6).
    const float g = 0.1f, rc = 6.0f * g;
    // There are seven samples at angles 0, 1, ..., 6, all below 2 pi.
    for (int i = 0; i <= 6; i++) {
        const float theta = (float)i;
        const float rho = burnRadius(theta, g) * rc;
        // Each sample rounds to the nearest pixel by adding 0.5 before truncating, then stamps a
        // square on a 12 x 12 area.
        stampSquare(truncToInt(cosF(theta) * rho + 6.0f + 0.5f), truncToInt(sinF(theta) * rho + 6.0f + 0.5f), 12, 12,
                    expected.data());
    }
    EXPECT_EQ(expected, map);
}

// Extreme progress must neither run the trace forever nor write outside the map.
TEST_F(BurnFixture, HugeProgressStillEndsTheCircle) {
    burnWith(3, 0, 0);
    e.render.burnProgress = INT32_MAX;
    Picture p = makePicture(60, 40, 3);
    std::vector<uint8_t> map = frontMap(e, wholeOf(p), p, 0, false);
    EXPECT_EQ((size_t)64 * 45, map.size());
    // With scaledWidth INT32_MAX and progress INT32_MIN the call must still return; index 64 x 44
    // is the first cell of the last map row.
    e.render.scaledWidth = INT32_MAX;
    e.render.burnProgress = INT32_MIN;
    map = frontMap(e, wholeOf(p), p, 0, false);
    EXPECT_EQ(0, map[(size_t)64 * 44]); // the last row is never stamped
}

// The circle front sampled as it is defined: every angle from 0 in steps of asin(1 / Rc) (one
// radian for Rc up to 1) while it stays within 6.283184 and moves, at most 4194304 samples, each
// stamped when it lands in the area.
std::vector<uint8_t> everySampleOfTheRim(const EngineState& e, const RenderContext& c, float g) {
    std::vector<uint8_t> map((size_t)c.fieldWidth * c.fieldHeight, 0);
    // The centre is half the scaled size, using integer division.
    const int32_t halfW = e.render.scaledWidth / 2, halfH = e.render.scaledHeight / 2;
    const float rc = (float)halfW * g;
    // For example, Rc = 15 gives a step of asin(1/15), about 0.067 radians; any Rc of 1 or less
    // steps a whole radian.
    const float step = rc > 1.0f ? asinF(1.0f / rc) : 1.0f;
    float theta = 0.0f;
    // 1 << 22 is the 4194304-sample cap.
    for (int32_t n = 0; theta <= 6.283184f && n < (1 << 22); n++) {
        const float rho = burnRadius(theta, g) * rc;
        // The subtraction is done in 64 bits, so coordinates near the int32 limits cannot overflow
        // against the offset.
        const int64_t x = (int64_t)truncToInt(cosF(theta) * rho + (float)halfW + 0.5f) - c.burnOffsetX;
        const int64_t y = (int64_t)truncToInt(sinF(theta) * rho + (float)halfH + 0.5f) - c.burnOffsetY;
        if (x >= 0 && x < c.W && y >= 0 && y < c.H) stampSquare((int32_t)x, (int32_t)y, c.W, c.H, map.data());
        // Ends the trace when adding the step no longer changes theta in float, which can happen
        // with a huge radius before 2 pi is reached.
        if (!(theta + step > theta)) break;
        theta = theta + step;
    }
    return map;
}

// The trace leaves out the samples that cannot land in the area (outside the ring of distances
// or the arc of angles under which the area is seen); the map must be the one every sample makes:
// whole areas, strips of one row or column, parts far from the centre, a rim so large that the
// sample cap ends it (before or after the part of the area), and progress beyond the ends.
TEST_F(BurnFixture, CircleTraceStampsWhatEverySampleStamps) {
    // Each case gives a scaled size, a progress and an area inside the scaled image; aimAt moves
    // the area onto the rim.
    struct Case {
        int32_t scaledW, scaledH, progress;
        int32_t left, top, w, h; // the area inside the scaled image
        float aimAt;             // > 0: the area is centred on the rim at this angle (radians) instead
    };
    const Case cases[] = {
        {60, 40, 300, 0, 0, 60, 40, 0},        {60, 40, 1000, 0, 0, 60, 40, 0},
        {60, 40, 1150, 0, 0, 60, 40, 0},       {60, 40, 1300, 0, 0, 60, 40, 0},
        {60, 40, 2500, 0, 0, 60, 40, 0},       {60, 40, INT32_MAX, 0, 0, 60, 40, 0},
        {60, 40, -1300, 0, 0, 60, 40, 0},      {60, 40, INT32_MIN, 0, 0, 60, 40, 0},
        {60, 40, 900, 0, 13, 60, 1, 0},        {60, 40, 1000, 0, 39, 60, 1, 0},
        {60, 40, 700, 17, 0, 1, 40, 0},       {60, 40, 1000, 50, 30, 10, 10, 0},
        {60, 40, 800, 0, 20, 60, 1, 0},        {60, 40, 30, 29, 19, 3, 3, 0},
        {3000, 2000, 1000, 2700, 1700, 152, 150, 0}, {3000, 2000, 1150, 0, 0, 152, 150, 0},
        {3000, 2000, 700, 0, 1000, 3000, 1, 0},
        {2000000, 2000000, 1000, 0, 0, 40, 30, 1.0f}, {2000000, 2000000, 1000, 0, 0, 40, 30, 5.0f},
    };
    // Counts the cases whose expected map is not empty.
    int stamped = 0;
    for (const Case& k : cases) {
        burnWith(2, 0, 0);
        e.render.scaledWidth = k.scaledW;
        e.render.scaledHeight = k.scaledH;
        e.render.burnProgress = k.progress;
        // Progress is in thousandths, so 1150 gives g = 1.15; negative values are traced as they
        // are.
        const float g = (float)k.progress / 1000.0f;
        int32_t left = k.left, top = k.top;
        // On the 2000000 x 2000000 images the rim lies far from the origin, so the area is moved
        // onto it at the given angle.
        if (k.aimAt > 0.0f) {
            const float rho = burnRadius(k.aimAt, g) * (float)(k.scaledW / 2) * g;
            left = (int32_t)(cosf(k.aimAt) * rho) + k.scaledW / 2 - k.w / 2;
            top = (int32_t)(sinf(k.aimAt) * rho) + k.scaledH / 2 - k.h / 2;
        }
        Picture p = makePicture(k.w, k.h, 3);
        // The picture is only the size of the area; the offsets below place it in the scaled
        // image.
        RenderContext c = wholeOf(p);
        c.burnOffsetX = left;
        c.burnOffsetY = top;
        const std::vector<uint8_t> expected = everySampleOfTheRim(e, c, g);
        EXPECT_EQ(expected, frontMap(e, c, p, 0, false))
            << k.scaledW << "x" << k.scaledH << " progress " << k.progress << " area " << left << "," << top;
        stamped += countSet(expected) > 0;
    }
    // At least 12 of the 19 cases must stamp something, so most comparisons are not between empty
    // maps.
    EXPECT_GE(stamped, 12);
}

TEST(StampSquare, ClipsToTheMap) {
    // A case gives a point and a map size, then the expected number of set cells and their
    // bounding box.
    struct Case {
        int32_t x, y, W, H;
        int count, left, top, right, bottom;
    };
    // The first case traces the square: the point (3, 2) sets 81 = 9 x 9 cells, in columns 1 to 9
    // and rows 0 to 8, so the square spans x - 2 to x + 6 and y - 2 to y + 6. The other cases show
    // it clipped to columns 0 to W + 3 and rows 0 to H + 3. Points far outside the map set
    // nothing.
    const Case cases[] = {
        {3, 2, 20, 20, 81, 1, 0, 9, 8},      {0, 0, 5, 4, 49, 0, 0, 6, 6},   {5, 5, 5, 4, 30, 3, 3, 8, 7},
        {-2, -2, 5, 4, 25, 0, 0, 4, 4},      {8, 9, 5, 4, 3, 6, 7, 8, 7},    {-9, 0, 5, 4, 0, 0, 0, 0, 0},
        {INT32_MAX, INT32_MIN, 5, 4, 0, 0, 0, 0, 0}, {INT32_MIN, 1, 5, 4, 0, 0, 0, 0, 0},
    };
    // Guard bytes before and after the map show any write outside it.
    const size_t guard = 16;
    for (const Case& k : cases) {
        const int32_t stride = k.W + 4;
        std::vector<uint8_t> buf((size_t)stride * (k.H + 5) + 2 * guard, 0);
        uint8_t* map = buf.data() + guard;
        stampSquare(k.x, k.y, k.W, k.H, map);
        int count = 0, left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        for (int32_t r = 0; r < k.H + 5; r++)
            for (int32_t c = 0; c < stride; c++) {
                uint8_t v = map[(size_t)r * stride + c];
                // A stamp only ever writes 255.
                ASSERT_TRUE(v == 0 || v == 255);
                if (!v) continue;
                count++;
                left = c < left ? c : left;
                right = c > right ? c : right;
                top = r < top ? r : top;
                bottom = r > bottom ? r : bottom;
            }
        for (size_t i = 0; i < guard; i++) ASSERT_EQ(0, buf[i] | buf[buf.size() - 1 - i]);
        EXPECT_EQ(k.count, count) << k.x << "," << k.y;
        if (count) {
            EXPECT_EQ((std::vector<int>{k.left, k.top, k.right, k.bottom}), (std::vector<int>{left, top, right, bottom}));
        }
    }
}

// ---- Births on the front -----------------------------------------------------------------------

Particle markedParticle() {
    // Every field gets a distinct value, and y is not a whole number, so the test can see which
    // fields seeding writes and which it leaves.
    Particle q;
    q.y = 3.5f;
    q.x = 4;
    q.x0 = 5;
    q.y0 = 6;
    q.life = 7.0f;
    q.size = 0.75f;
    q.life0 = 9.0f;
    return q;
}

TEST_F(BurnFixture, LineFrontPlacesOnTheFrontInItsDrawOrder) {
    struct Case {
        int shape, direction;
        int32_t index, left, top;
        float progress;
    };
    // progress is the fraction the replay passes to burnFront. For the band (shape 0), odd
    // particles use 0.3 / 2 + 0.5 = 0.65 and even ones use 0.35.
    const Case cases[] = {
        {1, 4, 3, 0, 0, 0.3f}, {1, 0, 2, 0, 7, 0.3f}, {1, 2, 1, 0, 0, 0.3f}, {1, 6, 0, 11, 0, 0.3f},
        {0, 0, 5, 0, 0, 0.3f / 2.0f + 0.5f}, // band: odd particles on the leading front,
        {0, 0, 4, 0, 0, 0.5f - 0.3f / 2.0f}, // even ones on the trailing one
    };
    for (const Case& k : cases) {
        burnWith(k.shape, k.direction, 0);
        e.render.burnProgress = 300;
        Picture p = makePicture(60, 40, 3);
        // Each part runs from its offset to the far corner of the picture.
        RenderContext c = partOf(p, k.left, k.top, 60 - k.left, 40 - k.top);
        // The buffer is fieldWidth wide and H + 4 rows high.
        const int32_t w = c.fieldWidth, h = c.H + 4;
        // The map has one row more than the buffer, and every cell is 255, so no birth is refused
        // by the map.
        std::vector<uint8_t> map((size_t)w * (h + 1), 255);
        Particle arr[particleCapacity];
        arr[k.index] = markedParticle();
        // A fixed seed lets the replay below repeat each draw.
        e.random = 12345;
        seedParticleOnFront(e, c, w, h, map.data(), k.index, arr);
        const uint32_t after = e.random;

        // Replay: the first draw that lands on the front inside the buffer places the particle.
        e.random = 12345;
        int32_t x = -1, y = -1;
        // Each try draws a position along the front inside the buffer, computes the front in
        // whole-image coordinates and moves it back into the part. A draw is skipped when the
        // front is negative or falls outside the buffer.
        for (int n = 0; n < seedTries && x < 0; n++) {
            // Directions 2 and 6 draw a row and place the front at a column.
            const bool columns = k.direction == 2 || k.direction == 6;
            const int32_t along = fireRand(e.random) % (columns ? h : w);
            const int32_t f = burnFront(along + (columns ? k.top : k.left), k.progress, 60, 40, (float)k.direction);
            const int32_t across = f - (columns ? k.left : k.top);
            if (f < 0 || across < 0 || across >= (columns ? w : h)) continue;
            x = columns ? across : along;
            y = columns ? along : across;
        }
        ASSERT_GE(x, 0);
        // After placement, one draw gives the life modulo sparkLife, and the next gives a size of
        // (100..199) x 0.005, that is 0.5 to 0.995.
        const float life = (float)(fireRand(e.random) % 37);
        const float size = (float)(fireRand(e.random) % 100 + 100) * 0.005f;
        const Particle& q = arr[k.index];
        EXPECT_EQ(x, q.x) << k.shape << "/" << k.direction;
        EXPECT_EQ(x, q.x0);
        EXPECT_EQ(y, q.y0) << k.shape << "/" << k.direction;
        EXPECT_EQ((float)y, q.y);
        EXPECT_EQ(life, q.life);
        EXPECT_EQ(life, q.life0);
        EXPECT_EQ(size, q.size);
        // The final random state must match the replay, so seeding makes exactly the draws
        // replayed here and no more.
        EXPECT_EQ(e.random, after);
    }
}

TEST_F(BurnFixture, FailedBirthsKillOrLeaveTheParticle) {
    struct Case {
        int shape;
        int draws;
        bool killed;
    };
    // With an empty map, the line shapes 1 and 0 spend seedTries draws and kill the particle. The
    // circle shapes 2 and 3 spend one draw and leave it as it was. Shape 4 spends no draws and
    // also leaves it.
    const Case cases[] = {{1, seedTries, true}, {0, seedTries, true}, {2, 1, false}, {3, 1, false}, {4, 0, false}};
    for (const Case& k : cases) {
        burnWith(k.shape, 4, 0);
        e.render.burnProgress = 500;
        Picture p = makePicture(60, 40, 3);
        RenderContext c = wholeOf(p);
        // Every map cell is 0, so no position can take a birth.
        std::vector<uint8_t> empty((size_t)c.fieldWidth * c.fieldHeight, 0);
        Particle arr[particleCapacity];
        arr[9] = markedParticle();
        e.random = 777;
        seedParticleOnFront(e, c, c.fieldWidth, c.H + 4, empty.data(), 9, arr);
        // The state is compared with stateAfter for the case's draw count.
        EXPECT_EQ(stateAfter(777, k.draws), e.random) << k.shape;
        Particle expected = markedParticle();
        // A kill zeroes only life and life0; every other field must stay as markedParticle set it.
        if (k.killed) expected.life = expected.life0 = 0.0f;
        EXPECT_EQ(0, memcmp(&expected, &arr[9], sizeof expected)) << k.shape;
    }
}

TEST_F(BurnFixture, CircleFrontPlacesOnTheRim) {
    // Rc = 30 x 0.5 = 15 around (30, 20); the rim lies between 0.84 and 1.01 of it.
    for (int shape : {2, 3}) {
        burnWith(shape, 0, 0);
        e.render.burnProgress = 500;
        Picture p = makePicture(60, 40, 3);
        RenderContext c = wholeOf(p);
        // A map of 255 everywhere, so only the rim decides where each birth lands.
        std::vector<uint8_t> full((size_t)c.fieldWidth * c.fieldHeight, 255);
        Particle arr[particleCapacity];
        // Seeded once; the 50 births run one after another from one random sequence.
        e.random = 4242;
        for (int i = 0; i < 50; i++) {
            arr[i] = markedParticle();
            seedParticleOnFront(e, c, c.fieldWidth, c.H + 4, full.data(), i, arr);
            const Particle& q = arr[i];
            // 0.84 x 15 to 1.01 x 15 is about 12.6 to 15.2; the wider bounds allow for rounding to
            // whole pixels.
            const float dist = hypotf((float)(q.x - 30), q.y - 20.0f);
            EXPECT_GE(dist, 11.5f) << i;
            EXPECT_LE(dist, 16.5f) << i;
            EXPECT_EQ(q.x, q.x0);
            EXPECT_EQ((float)q.y0, q.y);
            EXPECT_EQ(q.life, q.life0);
            // Life is a draw modulo sparkLife (37), so it stays below 37.
            EXPECT_LT(q.life, 37.0f);
            EXPECT_GE(q.size, 0.5f);
            EXPECT_LE(q.size, 0.995f);
        }
    }
}

} // namespace
