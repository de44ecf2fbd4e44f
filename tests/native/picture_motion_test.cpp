// A video's camera moves: the slide between two pictures is found as one shift, and the fire moves
// with it.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "tests/native/engine_testing.h"

namespace {

uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A picture of smooth blotches with fine grain, like a photo's texture (no pattern that repeats):
// the part of a scene that a camera at (ox, oy) sees.
std::vector<uint8_t> scene(int32_t w, int32_t h, int32_t ox, int32_t oy, uint32_t seed) {
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    const int32_t cell = 16;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const int32_t sx = x + ox, sy = y + oy, ix = sx / cell, iy = sy / cell, fx = sx % cell, fy = sy % cell;
            auto at = [&](int32_t i, int32_t j) { return (int32_t)(hash(i, j, seed) % 200); };
            const int32_t top = at(ix, iy) * (cell - fx) + at(ix + 1, iy) * fx;
            const int32_t bottom = at(ix, iy + 1) * (cell - fx) + at(ix + 1, iy + 1) * fx;
            const int v = (top * (cell - fy) + bottom * fy) / (cell * cell) + (int)(hash(sx, sy, seed + 1) % 40);
            for (int c = 0; c < 3; c++) rgb[((size_t)y * w + x) * 3 + c] = (uint8_t)(v > 255 ? 255 : v);
        }
    return rgb;
}

struct MotionTest : EngineFixture {
    RenderContext c;
    void SetUp() override { memset(&c, 0, sizeof c); }
    void TearDown() override { releasePictureMotion(e.motion); }
    bool see(const std::vector<uint8_t>& rgb, int32_t w, int32_t h, int32_t* dx, int32_t* dy) {
        c.W = w, c.H = h, c.planes = 3;
        c.inData = rgb.data();
        c.inRowBytes = w * 3;
        return findPictureMotion(e, c, dx, dy);
    }
};

TEST_F(MotionTest, APanIsFoundAsTheShiftOfThePicture) {
    const int32_t w = 320, h = 180;
    int32_t dx = 0, dy = 0;
    EXPECT_FALSE(see(scene(w, h, 100, 100, 1), w, h, &dx, &dy)); // nothing to compare with yet
    // The camera turns right by 13 and down by 5: the picture moves left and up.
    struct Case {
        int32_t ox, oy, dx, dy;
    } steps[] = {{113, 105, -13, -5}, {113, 105, 0, 0}, {100, 90, 13, 15}, {101, 90, -1, 0}};
    for (const Case& s : steps) {
        const bool found = see(scene(w, h, s.ox, s.oy, 1), w, h, &dx, &dy);
        EXPECT_EQ(s.dx != 0 || s.dy != 0, found) << s.ox << "," << s.oy;
        EXPECT_EQ(s.dx, dx) << s.ox << "," << s.oy;
        EXPECT_EQ(s.dy, dy) << s.ox << "," << s.oy;
    }
    // A picture of another scene is no shift of the last, nor one of another size.
    EXPECT_FALSE(see(scene(w, h, 100, 90, 77), w, h, &dx, &dy));
    EXPECT_FALSE(see(scene(w - 2, h, 100, 90, 77), w - 2, h, &dx, &dy));
}

TEST_F(MotionTest, TheFireMovesWithThePicture) {
    c.W = 20, c.H = 10;
    c.fieldWidth = c.W + 4, c.fieldHeight = c.H + 5;
    std::vector<uint8_t> heat((size_t)c.fieldWidth * c.fieldHeight), drops(heat.size());
    heat[(size_t)6 * c.fieldWidth + 8] = 200;
    drops[(size_t)3 * c.fieldWidth + 1] = 50;
    e.render.heatField = heat.data();
    e.render.dropMap = drops.data();
    e.blobs[0] = Particle{6.0f, 8, 8, 6, 10.0f, 1.0f, 10.0f};
    shiftFire(e, c, -3, 2);
    std::vector<uint8_t> moved(heat.size());
    moved[(size_t)8 * c.fieldWidth + 5] = 200;
    EXPECT_EQ(moved, heat);
    EXPECT_EQ(std::vector<uint8_t>(drops.size()), drops); // it left the field: nothing comes in
    EXPECT_EQ(5, e.blobs[0].x0);
    EXPECT_EQ(8, e.blobs[0].y0);
    EXPECT_EQ(8.0f, e.blobs[0].y);
    e.render.heatField = e.render.dropMap = nullptr;
}

} // namespace
