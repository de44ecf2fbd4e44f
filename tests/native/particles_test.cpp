// Spark and blob particles: seeding on the map, spark climbing, blob orbits and the heat disc.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// Each test starts from reset settings, generator state 1, no wind and scaled sizes of 1000 by
// 100, from which the blob tests trace their factors, as in r = 1000 × 40 / 1500. The
// RenderContext and the particles are zeroed, so both counts are 0 and blankMap is null until a
// test sets them.
struct ParticleTest : EngineFixture {
    RenderContext c;
    Particle p[8];
    void SetUp() override {
        resetWorkingSettings(&e.settings);
        e.random = 1;
        e.render.windShiftX = e.render.windShiftY = 0.0f;
        e.render.scaledWidth = 1000;
        e.render.scaledHeight = 100;
        memset(&c, 0, sizeof c);
        // The lifetime limit: a seeded life is a draw modulo this value, so it lies in 0 to 19
        // here.
        c.sparkLife = 20;
        memset(p, 0, sizeof p);
    }
    // Some tests set the wind shifts; zeroing them again keeps them out of the next test's stamps.
    void TearDown() override { e.render.windShiftX = e.render.windShiftY = 0.0f; }
};

// Field of w × h cells.
struct Field {
    // Cells are row-major at y × w + x, computed in size_t so the product cannot overflow int; map
    // starts at fill everywhere and heat at 0.
    int32_t w, h;
    std::vector<uint8_t> map, heat;
    Field(int32_t w_, int32_t h_, uint8_t fill) : w(w_), h(h_), map((size_t)w_ * h_, fill), heat((size_t)w_ * h_, 0) {}
    uint8_t& heatAt(int32_t x, int32_t y) { return heat[(size_t)y * w + x]; }
    uint8_t& mapAt(int32_t x, int32_t y) { return map[(size_t)y * w + x]; }
};

// Values no call here yields by chance, so a test can tell whether a particle was rewritten: life
// 9 still there means untouched, zeroed position and lives mean killed.
Particle sentinel() {
    Particle s;
    s.y = 3.5f;
    s.x = s.x0 = 4;
    s.y0 = 3;
    s.life = s.life0 = 9.0f;
    s.size = 0.7f;
    return s;
}

// With no source cell every try fails, and each try takes two draws (column and row), so the
// generator ends 2 × seedTries draws on. A killed particle loses its position and lives but keeps
// its size.
TEST_F(ParticleTest, EmptyMapKillsAfterTwentyTriesAndKeepsTheSize) {
    Field f(9, 7, 0);
    p[2] = sentinel();
    e.random = 99;
    seedParticle(e, c, f.w, f.h, f.map.data(), 2, p);
    EXPECT_EQ(stateAfter(99, 2 * seedTries), e.random);
    EXPECT_EQ(0.0f, p[2].y);
    EXPECT_EQ(0, p[2].x | p[2].x0 | p[2].y0);
    EXPECT_EQ(0.0f, p[2].life);
    EXPECT_EQ(0.0f, p[2].life0);
    EXPECT_EQ(0.7f, p[2].size);
}

// A first-try success takes four draws in order: column modulo w − 1 (8 here), row modulo h − 1
// (6), life modulo sparkLife (20), and size (draw % 100 + 100) × 0.005, which lies in 0.5 to
// 0.995. The test draws the same four from the same state to compare.
TEST_F(ParticleTest, PlacedParticleTakesItsFieldsFromTheDrawsInOrder) {
    Field f(9, 7, 1);
    e.random = 7;
    int32_t r[4];
    for (int32_t& v : r) v = fireRand(e.random);
    e.random = 7;
    seedParticle(e, c, f.w, f.h, f.map.data(), 0, p);
    EXPECT_EQ(r[0] % 8, p[0].x);
    EXPECT_EQ(r[0] % 8, p[0].x0);
    EXPECT_EQ(r[1] % 6, p[0].y0);
    EXPECT_EQ((float)(r[1] % 6), p[0].y);
    EXPECT_EQ((float)(r[2] % 20), p[0].life);
    EXPECT_EQ(p[0].life, p[0].life0);
    EXPECT_EQ((float)(r[3] % 100 + 100) * 0.005f, p[0].size);
}

// Sources only in the last column and last row, which draws modulo w − 1 and h − 1 never reach, so
// all 200 calls must kill.
TEST_F(ParticleTest, LastColumnAndRowAreNeverBirthPlaces) {
    Field f(5, 4, 0);
    for (int32_t y = 0; y < 4; y++) f.mapAt(4, y) = 1;
    for (int32_t x = 0; x < 5; x++) f.mapAt(x, 3) = 1;
    for (int k = 0; k < 200; k++) {
        seedParticle(e, c, f.w, f.h, f.map.data(), 0, p);
        ASSERT_EQ(0.0f, p[0].life0);
    }
    f.mapAt(3, 2) = 1; // the one cell that can be chosen
    // Each try picks one of 4 × 3 = 12 cells, so a call of 20 tries misses (3, 2) with chance
    // about (11/12)^20 ≈ 0.18; about 41 of 50 calls should place it, well over the bound of 20.
    int placed = 0;
    for (int k = 0; k < 50; k++) {
        p[0] = sentinel();
        seedParticle(e, c, f.w, f.h, f.map.data(), 0, p);
        // A killed particle has x0 and y0 zeroed, and (0, 0) is not the chosen cell, so such calls
        // are left out of the count.
        if (p[0].x0 == 0 && p[0].y0 == 0) continue;
        placed++;
        EXPECT_EQ(3, p[0].x0);
        EXPECT_EQ(2, p[0].y0);
        EXPECT_TRUE(p[0].life >= 0.0f && p[0].life < 20.0f);
        EXPECT_TRUE(p[0].size >= 0.5f && p[0].size <= 0.995f);
    }
    EXPECT_GT(placed, 20);
}

// A field narrower or shorter than 2 cells offers no cell to draw: the particle is killed and the
// generator does not move.
TEST_F(ParticleTest, DegenerateFieldsKillWithoutDrawing) {
    Field f(3, 3, 1);
    for (auto wh : {std::pair<int, int>{1, 3}, {3, 1}, {0, 0}, {-4, 3}}) {
        p[0] = sentinel();
        e.random = 5;
        seedParticle(e, c, wh.first, wh.second, f.map.data(), 0, p);
        EXPECT_EQ(5u, e.random);
        EXPECT_EQ(0.0f, p[0].life0);
    }
    c.sparkLife = 0; // a lifetime limit below 1 acts as 1
    e.random = 5;
    seedParticle(e, c, f.w, f.h, f.map.data(), 0, p);
    // On the filled field the first try succeeds, so exactly four draws are taken, and the life
    // draw modulo 1 gives 0.
    EXPECT_EQ(stateAfter(5, 4), e.random);
    EXPECT_EQ(0.0f, p[0].life);
}

// seedParticles takes one choice draw per particle up to sparkCount: a draw divisible by 3 kills
// the particle with no more draws, otherwise it is seeded with the four draws of a first-try
// success. The test replays that sequence itself to know the end state and which particles die.
TEST_F(ParticleTest, SeedParticlesWalksTheSparkCountAndKillsAThird) {
    Field f(9, 7, 1); // every try succeeds at once: one choice draw, then four
    Particle arr[12];
    for (Particle& q : arr) q = sentinel();
    c.sparkCount = 0;
    e.random = 3;
    seedParticles(e, c, f.w, f.h, f.map.data(), arr);
    // With a count of 0 nothing is drawn and the first particle keeps its sentinel life.
    EXPECT_EQ(3u, e.random);
    EXPECT_EQ(9.0f, arr[0].life);

    c.sparkCount = 10;
    e.random = 3;
    bool killed[10];
    for (bool& k : killed) {
        k = fireRand(e.random) % 3 == 0;
        if (!k)
            for (int d = 0; d < 4; d++) fireRand(e.random);
    }
    uint32_t end = e.random;
    e.random = 3;
    seedParticles(e, c, f.w, f.h, f.map.data(), arr);
    EXPECT_EQ(end, e.random);
    for (int i = 0; i < 10; i++) {
        if (killed[i]) {
            EXPECT_EQ(0.0f, arr[i].life0) << i;
            EXPECT_EQ(0, arr[i].x0 | arr[i].y0) << i;
        }
        EXPECT_TRUE(arr[i].size >= 0.5f && arr[i].size <= 0.995f) << i;
    }
    EXPECT_EQ(9.0f, arr[10].life); // beyond the count: untouched
    EXPECT_EQ(9.0f, arr[11].life);
}

// A spark moves up one row and loses one unit of life a step, writing sparkHeat into the cell it
// reaches and into no other.
TEST_F(ParticleTest, SparkClimbsOneRowPerStepAndMarksItsCell) {
    Field f(12, 10, 0);
    c.sparkCount = 1;
    p[0].x = p[0].x0 = 5;
    p[0].y0 = 8;
    p[0].y = 8.0f;
    p[0].life = p[0].life0 = 10.0f;
    stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
    // Newborn: the sway fades in from zero, so the first step is straight up.
    EXPECT_EQ(5, p[0].x);
    EXPECT_EQ(7.0f, p[0].y);
    EXPECT_EQ(9.0f, p[0].life);
    EXPECT_EQ(sparkHeat, f.heatAt(5, 7));
    // Clearing the one marked cell lets the loop below show nothing else was written.
    f.heatAt(5, 7) = 0;
    for (uint8_t v : f.heat) ASSERT_EQ(0, v);
    // Steps 2 to 4 go on from row 6 to row 4, life 8 to 6, each marking its new cell.
    for (int s = 2; s <= 4; s++) {
        stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
        EXPECT_EQ((float)(8 - s), p[0].y);
        EXPECT_EQ((float)(10 - s), p[0].life);
        EXPECT_EQ(sparkHeat, f.heatAt(p[0].x, 8 - s));
    }
}

// Two sparks share a start cell and sway to opposite sides by index: trunc(10 − 0.94) = 9 for
// index 0 and trunc(10 + 0.94) = 10 for index 1.
TEST_F(ParticleTest, SparksSwayToOppositeSidesByIndexAndFollowTheWind) {
    Field f(20, 40, 0);
    c.sparkCount = 2;
    c.sparkLife = 100;
    for (int i = 0; i < 2; i++) {
        p[i].x = p[i].x0 = 10;
        p[i].y0 = 30;
        p[i].y = 30.0f;
        p[i].life0 = 100.0f;
        p[i].life = 40.0f; // a = 0.0002 × 100 × 60 = 1.2, old enough not to fade
    }
    // Wind moves where the heat lands, not the stored column: the sparks keep columns 9 and 10
    // while their marks move 1.5 right and 2 up, truncated.
    e.render.windShiftX = 1.5f;
    e.render.windShiftY = -2.0f;
    stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
    // φ = 100 × ((29 − 30) + 10) / 1000 = 0.9: sway 1.2 × sin 0.9 ≈ 0.94.
    EXPECT_EQ(9, p[0].x);
    EXPECT_EQ(10, p[1].x);
    EXPECT_EQ(sparkHeat, f.heatAt(10, 27)); // trunc(9 + 1.5), trunc(29 − 2)
    EXPECT_EQ(sparkHeat, f.heatAt(11, 27));
}

// A spark with life 0 is reseeded instead of moved; on the empty map that seeding fails every try
// and the spark marks nothing. A spark on row 0 climbs to −1, outside the field.
TEST_F(ParticleTest, DeadSparkIsReseededWithoutHeatAndSparksLeavingTheTopWriteNothing) {
    Field f(8, 6, 0);
    c.sparkCount = 2;
    p[0] = sentinel();
    p[0].life = 0.0f;
    p[1].x = p[1].x0 = 3;
    p[1].y = 0.0f;
    p[1].life = p[1].life0 = 5.0f;
    e.random = 11;
    stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
    EXPECT_EQ(stateAfter(11, 2 * seedTries), e.random);
    EXPECT_EQ(0.0f, p[0].life0);
    EXPECT_EQ(-1.0f, p[1].y);
    for (uint8_t v : f.heat) ASSERT_EQ(0, v);
}

// Positions beyond int32 cannot be passed to stampHeat, so they stamp nothing.
void stampPoint(const EngineState& e, int64_t x, int64_t y, int32_t w, int32_t h, int32_t v, uint8_t* heat,
                const uint8_t* map) {
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    stampHeat(e, (int32_t)x, (int32_t)y, w, h, v, heat, map);
}

// The ring recurrence point by point through stampHeat, for comparison with stampDisc.
void ringsThroughStampHeat(const EngineState& e, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat,
                           uint8_t radius, int64_t cx, int64_t cy) {
    // R counts half cells: ring n has radius n / 2 cells, and its heat falls from 254 on the outer
    // ring n = R toward 127 at the centre; radius 2 gives R = 4 and ring 1 trunc(127 + 127 / 4) =
    // 158.
    const int32_t R = 2 * radius;
    // Radius 0 stamps nothing, which also keeps the division by R from dividing by zero.
    if (R == 0) return;
    for (int32_t n = R; n >= 0; n--) {
        int32_t v = truncToInt(127.0f + 127.0f * (float)n / (float)R);
        int32_t i = 1, t = 2 * n, g = 2 * n - 1;
        // Each ring is walked as one octant: l = i / 2 and m = t / 2 are the half-cell offsets,
        // and the four points mirror them left and right but only downward, so the disc hangs
        // below its centre. Ring 0 starts with t = 0 < i = 1 and stamps no point.
        while (t >= i) {
            int64_t l = i / 2, m = t / 2;
            stampPoint(e, cx + l, cy + m, w, h, v, heat, map);
            stampPoint(e, cx + m, cy + l, w, h, v, heat, map);
            stampPoint(e, cx - l, cy + m, w, h, v, heat, map);
            stampPoint(e, cx - m, cy + l, w, h, v, heat, map);
            // The error term g chooses between stepping i alone and stepping i while moving t one
            // inward, keeping the walk near the circle.
            if (2 * g - t >= 0) {
                i++;
                g -= i;
            } else {
                i++;
                t--;
                g += t - i;
            }
        }
    }
}

// Centre (7, 4), R = 4: ring 4 starts at l = 0, m = 4, which puts 254 at (7, 8), (11, 4) and (3,
// 4).
TEST_F(ParticleTest, DiscHangsBelowItsCentreFromHotRimToCoolerMiddle) {
    Field f(15, 12, 1);
    stampDisc(e, f.w, f.h, f.map.data(), f.heat.data(), 2, 7, 4); // R = 4
    EXPECT_EQ(254, f.heatAt(11, 4));
    EXPECT_EQ(254, f.heatAt(3, 4));
    EXPECT_EQ(254, f.heatAt(7, 8));
    EXPECT_EQ(158, f.heatAt(8, 4)); // ring 1: trunc(127 + 127 / 4)
    EXPECT_EQ(158, f.heatAt(6, 4));
    EXPECT_EQ(158, f.heatAt(7, 5));
    EXPECT_EQ(0, f.heatAt(7, 4)); // the ring of radius 0 has no point
    // Nothing lands above the centre row, and each row is mirror-symmetric about column 7.
    for (int32_t y = 0; y < f.h; y++)
        for (int32_t d = 0; d <= 7; d++) {
            if (y < 4) {
                ASSERT_EQ(0, f.heatAt(7 + d, y));
            }
            ASSERT_EQ(f.heatAt(7 + d, y), f.heatAt(7 - d, y));
        }
}

// The radius is a byte, so 256 wraps to 0 and both calls stamp nothing.
TEST_F(ParticleTest, DiscOfRadiusZeroOrWrappedStampsNothing) {
    Field f(15, 12, 1);
    stampDisc(e, f.w, f.h, f.map.data(), f.heat.data(), 0, 7, 4);
    stampDisc(e, f.w, f.h, f.map.data(), f.heat.data(), (uint8_t)256, 7, 4);
    for (uint8_t v : f.heat) ASSERT_EQ(0, v);
}

// stampDisc must leave exactly the heat the point-by-point reference leaves, over random maps and
// heats, centres next to the int32 limits, huge wind and NaN wind.
TEST_F(ParticleTest, DiscMatchesItsRingsStampedOneByOne) {
    struct Case {
        uint8_t radius;
        int32_t cx, cy;
        float wx, wy;
    } cases[] = {{3, 10, 5, 0.0f, 0.0f},     {9, 2, 20, 0.99f, -0.5f},  {40, 30, -10, -2.7f, 3.2f},
                 {255, 16, 8, 1e6f, 0.0f},    {6, -5, 25, 4.5f, -0.99f}, {200, INT32_MAX - 3, 4, -2147483648.0f, 0.0f},
                 {7, INT32_MIN + 2, 30, 0.0f, NAN}};
    uint32_t state = 77;
    for (const Case& k : cases) {
        Field a(33, 29, 0), b(33, 29, 0);
        for (size_t i = 0; i < a.heat.size(); i++) {
            // A linear congruential step; about four cells in five get a source, and heat takes
            // the state's top byte.
            state = state * 1103515245u + 12345u;
            a.map[i] = b.map[i] = (state >> 20) % 5 ? 1 : 0;
            a.heat[i] = b.heat[i] = (uint8_t)(state >> 24);
        }
        e.render.windShiftX = k.wx;
        e.render.windShiftY = k.wy;
        stampDisc(e, a.w, a.h, a.map.data(), a.heat.data(), k.radius, k.cx, k.cy);
        ringsThroughStampHeat(e, b.w, b.h, b.map.data(), b.heat.data(), k.radius, k.cx, k.cy);
        EXPECT_EQ(a.heat, b.heat) << (int)k.radius << " " << k.cx;
    }
}

// From the cases: a cell takes (uint8_t)v when its heat is below |v − 155|. With v 254 the bound
// is 99, so 98 is overwritten and 99 stays; v 155 gives bound 0 and changes nothing; v 300 gives
// 145 and writes 300 mod 256 = 44.
TEST_F(ParticleTest, StampHeatOverwritesCellsFarEnoughBelowTheDistanceFrom155) {
    struct Case {
        uint8_t before;
        int32_t v;
        uint8_t after;
    } cases[] = {{98, 254, 254}, {99, 254, 99}, {0, 155, 0}, {27, 127, 127}, {28, 127, 28}, {0, 300, 44}};
    for (const Case& k : cases) {
        Field f(4, 3, 1);
        f.heatAt(2, 1) = k.before;
        stampHeat(e, 2, 1, f.w, f.h, k.v, f.heat.data(), f.map.data());
        EXPECT_EQ(k.after, f.heatAt(2, 1)) << (int)k.before << " " << k.v;
    }
    Field f(4, 3, 1);
    // Only cells where the map is non-zero can take heat.
    f.mapAt(1, 1) = 0;
    stampHeat(e, 1, 1, f.w, f.h, 200, f.heat.data(), f.map.data()); // no source there
    e.render.windShiftX = -0.5f;
    stampHeat(e, 0, 2, f.w, f.h, 200, f.heat.data(), f.map.data()); // trunc(-0.5) is column 0
    e.render.windShiftX = -1.0f;
    stampHeat(e, 0, 0, f.w, f.h, 200, f.heat.data(), f.map.data()); // column -1: outside
    stampHeat(e, 2, 3, f.w, f.h, 200, f.heat.data(), f.map.data()); // row 3: outside
    // Of the four stamps only the one at column 0, row 2 lands.
    EXPECT_EQ(200, f.heatAt(0, 2));
    f.heatAt(0, 2) = 0;
    for (uint8_t v : f.heat) ASSERT_EQ(0, v);
}

// speckle with scaledWidth gives the disc factor f ≈ 3.92, and size 0.8 × 3.92 ≈ 3.1 yields a disc
// of radius 3; amplitude gives the orbit radius r ≈ 26.7.
TEST_F(ParticleTest, BlobStampsItsDiscAtItsOrbitPosition) {
    e.settings.speckle = 10;   // f = 10 × 1000 / 2550 ≈ 3.92
    e.settings.amplitude = 40; // r = 1000 × 40 / 1500 ≈ 26.7
    e.settings.turbulence = 120;
    c.blobCount = 1;
    Field a(90, 80, 1), b(90, 80, 1);
    p[0].x0 = 40;
    p[0].y0 = 30;
    p[0].life = p[0].life0 = 2.0f;
    p[0].size = 0.8f;
    stepBlobs(e, c, a.w, a.h, a.map.data(), a.heat.data(), p);
    // 0.0006666667 is 1 / 1500; the angle is turbulence × 100 / 1000 times the life, 12 × 2 = 24.
    const float r = 1000.0f * 40.0f * 0.0006666667f;
    const float theta = 120.0f * 100.0f / 1000.0f * 2.0f;
    EXPECT_EQ(truncToInt(40.0f + r * cosF(theta)), p[0].x);
    EXPECT_EQ(30.0f + r * sinF(theta), p[0].y);
    EXPECT_EQ(2.0f - 0.001f, p[0].life);
    EXPECT_EQ(0.8f, p[0].size);
    // The same radius-3 disc stamped at the blob's new position must reproduce the whole heat
    // field.
    stampDisc(e, b.w, b.h, b.map.data(), b.heat.data(), 3, p[0].x, truncToInt(p[0].y));
    EXPECT_EQ(b.heat, a.heat);
    // Radius 3 gives R = 6, so the outer ring's 254 lies six cells right of the centre.
    EXPECT_EQ(254, a.heatAt(p[0].x + 6, truncToInt(p[0].y)));
}

// At life 0.5 the blob loses 0.01 of size a step, where at life 2.0 its size held; the second
// step, from size 0.005, ends its life at 0, and the third reseeds it, moving the generator.
TEST_F(ParticleTest, BlobPastItsOrbitShrinksAwayAndThenDies) {
    e.settings.amplitude = 0;
    c.blobCount = 1;
    Field f(30, 30, 1);
    p[0].x0 = 10;
    p[0].y0 = 10;
    p[0].life = p[0].life0 = 0.5f;
    p[0].size = 0.015f;
    stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
    EXPECT_GT(p[0].life, 0.0f);
    EXPECT_EQ(0.015f - 0.01f, p[0].size);
    stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
    EXPECT_EQ(0.0f, p[0].life);
    e.random = 4;
    stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), p); // dead: reseeded
    EXPECT_NE(4u, e.random);
}

TEST_F(ParticleTest, BlobRadiusWrapsAt256) {
    e.settings.speckle = 255;
    e.settings.amplitude = 0;
    e.render.scaledWidth = 2560; // f = 255 × 2560 × 0.000392157 just below 256
    c.blobCount = 1;
    for (float size : {1.001f, 0.999f}) {
        Field f(40, 40, 1);
        p[0].x0 = 20;
        p[0].y0 = 5;
        p[0].life = 3.0f;
        p[0].size = size;
        stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), p);
        int hot = 0;
        for (uint8_t v : f.heat) hot += v != 0;
        if (size > 1.0f)
            EXPECT_EQ(0, hot); // radius byte 256 → 0
        else
            EXPECT_GT(hot, 1000); // radius byte 255 covers the field below the centre
    }
}

// fireRandJump(n) applied by fireRandSkip must leave the state n single draws leave, from 0 draws
// up to 102400.
TEST(FireRand, SkippingDrawsLeavesTheStateThatDrawingThemDoes) {
    for (uint32_t n : {0u, 1u, 2u, 3u, 20u, 40u, 1000u, 102400u}) {
        uint32_t drawn = 0x2468ACE1u + n;
        for (uint32_t i = 0; i < n; i++) fireRand(drawn);
        uint32_t skipped = 0x2468ACE1u + n;
        fireRandSkip(skipped, fireRandJump(n));
        EXPECT_EQ(drawn, skipped) << n;
    }
}

// A map the pass has noted as blank lets births skip their tries: every particle and the
// generator must end as the tries would leave them, for every kind of birth and every caller.
TEST_F(ParticleTest, BirthsOnANotedBlankMapEndAsTheirTriesWould) {
    // Every burn setting is run under each of the four callers.
    struct Case {
        uint8_t burn, burnShape;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    for (const Case& k : cases) {
        e.settings.burn = k.burn;
        e.settings.burnShape = k.burnShape;
        e.settings.burnDirection = 2;
        e.render.burnProgress = 400;
        for (int caller = 0; caller < 4; caller++) {
            std::vector<Particle> result[2];
            uint32_t state[2];
            // Each case runs twice from the same state, without and with blankMap pointing at the
            // field's map; the generator and every particle byte must end equal.
            for (int noted = 0; noted < 2; noted++) {
                Field f(23, 17, 0);
                RenderContext rc = c;
                rc.W = 19;
                rc.H = 13;
                rc.fieldWidth = 23;
                rc.fieldHeight = 18;
                rc.sparkCount = rc.blobCount = 37;
                rc.blankMap = noted ? f.map.data() : nullptr;
                std::vector<Particle> arr(particleCapacity);
                for (size_t i = 0; i < arr.size(); i++) {
                    arr[i] = sentinel();
                    // Every third particle is dead, so the stepping callers reseed those and move
                    // the rest.
                    arr[i].life = arr[i].life0 = i % 3 == 0 ? 0.0f : 9.0f; // some dead, some alive
                }
                e.random = 4711;
                switch (caller) {
                case 0: seedParticle(e, rc, f.w, f.h, f.map.data(), 5, arr.data()); break;
                case 1: seedParticles(e, rc, f.w, f.h, f.map.data(), arr.data()); break;
                case 2: stepSparks(e, rc, f.w, f.h, f.map.data(), f.heat.data(), arr.data()); break;
                default: stepBlobs(e, rc, f.w, f.h, f.map.data(), f.heat.data(), arr.data()); break;
                }
                result[noted] = arr;
                state[noted] = e.random;
            }
            // For shapes up to 3 the births must really draw, so the equality below cannot be met
            // by both runs drawing nothing.
            if (k.burnShape <= 3) {
                EXPECT_NE(4711u, state[0]) << (int)k.burnShape << " caller " << caller;
            }
            EXPECT_EQ(state[0], state[1]) << "burn " << (int)k.burn << " shape " << (int)k.burnShape << " caller " << caller;
            EXPECT_EQ(0, memcmp(result[0].data(), result[1].data(), result[0].size() * sizeof(Particle)))
                << "burn " << (int)k.burn << " shape " << (int)k.burnShape << " caller " << caller;
        }
    }
}

// Counts of INT32_MAX are held to particleCapacity, so the entries past it keep their sentinels;
// null arrays and an index of particleCapacity change nothing.
TEST_F(ParticleTest, CountsAreCappedAndNullArraysIgnored) {
    Field f(10, 10, 1);
    std::vector<Particle> arr(particleCapacity + 4);
    for (Particle& q : arr) q = sentinel();
    c.sparkCount = c.blobCount = INT32_MAX;
    seedParticles(e, c, f.w, f.h, f.map.data(), arr.data());
    EXPECT_EQ(9.0f, arr[particleCapacity].life);
    stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), arr.data());
    stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), arr.data());
    EXPECT_EQ(9.0f, arr[particleCapacity + 3].life);
    seedParticles(e, c, f.w, f.h, f.map.data(), nullptr);
    stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), nullptr);
    stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), nullptr);
    seedParticle(e, c, f.w, f.h, f.map.data(), particleCapacity, arr.data());
    EXPECT_EQ(9.0f, arr[particleCapacity].life);
    // Scaled sizes of 0 make the factors infinite or NaN; everything still stays in the field.
    e.render.scaledWidth = e.render.scaledHeight = 0;
    for (int s = 0; s < 5; s++) {
        stepSparks(e, c, f.w, f.h, f.map.data(), f.heat.data(), arr.data());
        stepBlobs(e, c, f.w, f.h, f.map.data(), f.heat.data(), arr.data());
    }
}

} // namespace
