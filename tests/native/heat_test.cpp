// Heat propagation in the eight directions with cooling and drops, the drops layer, smoothing.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"
#include "tests/native/engine_testing.h"

namespace {

// Each test starts from the working settings with the random state at 1. The drop block sizes and
// the block count are derived from the scaled size of 40 × 30.
struct HeatTest : EngineFixture {
    void SetUp() override {
        resetWorkingSettings(&e.settings);
        e.random = 1;
        e.render.scaledWidth = 40;
        e.render.scaledHeight = 30;
    }
};

// A small linear congruential generator, so each test draws the same fields on every run. byte
// keeps the top eight bits of the state, which vary more than the low ones.
struct Lcg {
    uint32_t s;
    uint8_t byte() {
        s = s * 1103515245u + 12345u;
        return (uint8_t)(s >> 24);
    }
    // Two bytes make a number from 0 to 65535, which is then reduced modulo n, so n must be
    // positive.
    int32_t below(int32_t n) { return (int32_t)((byte() << 8 | byte()) % n); }
};

// The propagation written out cell by cell, one block per direction code.
void referencePropagate(int32_t stride, int32_t n, int32_t m, uint8_t* h, int32_t oxygen, int32_t turbulence,
                        int32_t code, int32_t random) {
    // visit is only called for interior cells, so every neighbour index it forms stays inside the
    // field.
    auto at = [&](int32_t c, int32_t r) -> uint8_t& { return h[(size_t)r * stride + c]; };
    auto visit = [&](int32_t c, int32_t r) {
        // All five values are read before anything is written, so the average sees the neighbours
        // as they were when the cell was reached.
        int32_t up = at(c, r - 1), down = at(c, r + 1), left = at(c - 1, r), right = at(c + 1, r), self = at(c, r);
        // Each code moves heat one way. The cell and three of its neighbours are averaged into the
        // neighbour in that direction, leaving out the neighbour on that side: code 4 writes (self
        // + down + left + right) / 4 into the cell above.
        switch (code) {
        case 0: at(c, r + 1) = (uint8_t)((self + up + left + right) / 4); break;
        case 1: at(c - 1, r + 1) = (uint8_t)((self + up + left + right) / 4); break;
        case 2: at(c - 1, r) = (uint8_t)((self + up + down + right) / 4); break;
        case 3: at(c - 1, r - 1) = (uint8_t)((self + down + left + right) / 4); break;
        case 4: at(c, r - 1) = (uint8_t)((self + down + left + right) / 4); break;
        case 5: at(c + 1, r - 1) = (uint8_t)((self + down + left + right) / 4); break;
        case 6: at(c + 1, r) = (uint8_t)((self + up + down + left) / 4); break;
        case 7: at(c + 1, r + 1) = (uint8_t)((self + up + left + right) / 4); break;
        }
        // Cooling then acts on the visited cell. Above oxygen it loses exactly oxygen. Otherwise,
        // above turbulence, it loses the call's single random value modulo turbulence + 1, and a
        // turbulence of -1 loses nothing. The cast keeps the low eight bits, so negative or
        // oversized thresholds wrap.
        int64_t v = at(c, r);
        if (v > oxygen)
            v -= oxygen;
        else if (v > turbulence)
            v -= (int64_t)turbulence + 1 == 0 ? 0 : random % ((int64_t)turbulence + 1);
        at(c, r) = (uint8_t)v;
    };
    // Each write lands on a cell already visited or on the unvisited border, so a moved value is
    // neither cooled nor moved on by its own visit in this pass. Codes 0, 1 and 7 write downwards
    // and start at the bottom; codes 5 to 7 write rightwards and start at the right.
    const bool bottomToTop = code == 0 || code == 1 || code == 7;
    const bool rightToLeft = code >= 5;
    // Only rows 1 to m - 2 and columns 1 to n - 2 are visited, and writes reach at most column n -
    // 1. Columns from n up to the stride are never read or written.
    for (int32_t i = 1; i <= m - 2; i++) {
        int32_t r = bottomToTop ? m - 1 - i : i;
        for (int32_t j = 1; j <= n - 2; j++) visit(rightToLeft ? n - 1 - j : j, r);
    }
}

// There are 20 rounds per direction code, with random sizes, thresholds and fields. Saving the
// engine's state lets the reference replay the one draw the call makes, and lets the test check
// that exactly one is consumed.
TEST_F(HeatTest, EveryCaseMatchesTheCellByCellRule) {
    const int32_t oxygens[] = {-300, -1, 0, 10, 100, 200, 254, 255, 256, 1000};
    const int32_t turbulences[] = {-2, -1, 0, 50, 120, 200, 254, 255, 400};
    Lcg g{2024};
    for (int round = 0; round < 160; round++) {
        const int32_t code = round % 8;
        // Widths around the 16-cell blocks of the fast upward rows, and fields narrower than the stride.
        const int32_t stride = 3 + g.below(round < 80 ? 20 : 60);
        // below(2) is drawn twice, so n is the stride or one less. With a stride of 3, n can be 2,
        // which leaves no interior column.
        const int32_t n = stride - g.below(2) > 2 ? stride - g.below(2) : stride;
        const int32_t m = 3 + g.below(12);
        std::vector<uint8_t> field((size_t)stride * m);
        for (uint8_t& v : field) {
            uint8_t b = g.byte();
            v = b < 60 ? (uint8_t)(b % 12) : b; // many cells near the thresholds
        }
        // The lists hold negatives, 0, the byte limits and values over 255, so both cooling
        // branches, the wrap of the cast and a turbulence of -1 can all be drawn.
        const int32_t oxygen = oxygens[g.below(10)], turbulence = turbulences[g.below(9)];
        std::vector<uint8_t> want = field;
        e.random = g.s;
        const uint32_t before = e.random;
        propagateHeat(e, stride, n, m, field.data(), nullptr, oxygen, turbulence, code, 0);
        uint32_t after = e.random;
        e.random = before;
        // The reference uses one fireRand value for every cell, drawn from the state the engine
        // started with.
        referencePropagate(stride, n, m, want.data(), oxygen, turbulence, code, fireRand(e.random));
        ASSERT_EQ(after, e.random) << "one draw per call";
        ASSERT_EQ(want, field) << "case " << code << " stride " << stride << " n " << n << " m " << m << " oxygen "
                               << oxygen << " turbulence " << turbulence;
    }
}

TEST_F(HeatTest, UpwardFastRowsMatchOnLargeFields) {
    Lcg g{99};
    for (int32_t stride : {4004, 1027}) {
        const int32_t m = 40;
        std::vector<uint8_t> field((size_t)stride * m);
        for (uint8_t& v : field) v = g.byte();
        std::vector<uint8_t> want = field;
        e.random = 31;
        // Turbulence 120 is above oxygen 10, so only the plain subtraction of 10 can apply in this
        // pass.
        propagateHeat(e, stride, stride, m, field.data(), nullptr, 10, 120, 4, 0);
        e.random = 31;
        referencePropagate(stride, stride, m, want.data(), 10, 120, 4, fireRand(e.random));
        ASSERT_EQ(want, field);
        want = field;
        e.random = 32;
        // This pass starts from the first one's output. With oxygen 150 and turbulence 20, every
        // cell from 21 to 150 loses the random amount.
        propagateHeat(e, stride, stride, m, field.data(), nullptr, 150, 20, 4, 0);
        e.random = 32;
        referencePropagate(stride, stride, m, want.data(), 150, 20, 4, fireRand(e.random));
        ASSERT_EQ(want, field);
    }
}

// Code 4 with oxygen 0 subtracts nothing, so the total falls only through the truncating division
// by 4. Row 15's visits come after row 14's and overwrite it with cold averages, which lifts the
// plume's base.
TEST_F(HeatTest, SingleHotCellRisesAsAWideningFadingPlume) {
    const int32_t stride = 25, rows = 18;
    std::vector<uint8_t> h((size_t)stride * rows, 0);
    auto at = [&](int32_t c, int32_t r) { return (int)h[(size_t)r * stride + c]; };
    h[(size_t)14 * stride + 12] = 255;
    int total = 255, width = 1;
    for (int s = 1; s <= 8; s++) {
        propagateHeat(e, stride, stride, rows, h.data(), nullptr, 0, 120, 4, 0);
        if (s == 1) {
            // The cell above takes a quarter through its down neighbour, the row above through the
            // cell itself and its sides.
            EXPECT_EQ(63, at(12, 12));
            // At step 1, 255 / 4 truncates to 63 in each of the four cells, giving a total of 252
            // against the original 255.
            EXPECT_EQ(63, at(11, 13));
            EXPECT_EQ(63, at(12, 13));
            EXPECT_EQ(63, at(13, 13));
        }
        int lowest = -1, sum = 0, widest = 0;
        for (int32_t r = 0; r < rows; r++) {
            int lo = stride, hi = -1;
            for (int32_t c = 0; c < stride; c++) {
                int v = at(c, r);
                // Column 12 is the middle of 25 columns, so column c mirrors column 24 - c.
                ASSERT_EQ(v, at(24 - c, r)) << "symmetric, step " << s;
                if (!v) continue;
                lowest = r;
                sum += v;
                lo = lo < c ? lo : c;
                hi = hi > c ? hi : c;
            }
            if (hi >= lo) widest = widest > hi - lo + 1 ? widest : hi - lo + 1;
        }
        EXPECT_EQ(14 - s, lowest) << "the plume's base rises one row per step";
        EXPECT_LT(sum, total) << "step " << s;
        // For the first three steps the plume must gain at least a column on each side. After that
        // it need only not narrow.
        EXPECT_GE(widest, s < 4 ? width + 2 : width) << "step " << s;
        total = sum;
        width = widest;
    }
    EXPECT_GE(width, 9);
}

// With oxygen 10 below turbulence 120 the random branch is unreachable, so all three states must
// give the same result: cells above 10 lose 10 and the rest stay. The last visited line could only
// be overwritten from the unvisited border beyond it, so it shows its own cooling alone. That line
// is row 8 for code 4, row 1 for code 0, column 10 for code 2 and column 1 for code 6.
TEST_F(HeatTest, DefaultCoolingIsAPlainSubtractionInTheLastVisitedLine) {
    struct Case {
        int32_t code;
        bool column;   // the last visited line is a column
        int32_t index; // its row or column
    } cases[] = {{4, false, 8}, {0, false, 1}, {2, true, 10}, {6, true, 1}};
    const int32_t stride = 12, rows = 10;
    for (const Case& k : cases)
        for (uint32_t state : {1u, 500u, 77777u}) {
            std::vector<uint8_t> h((size_t)stride * rows);
            for (size_t i = 0; i < h.size(); i++) h[i] = (uint8_t)(i * 37 % 256);
            const std::vector<uint8_t> orig = h;
            e.random = state;
            propagateHeat(e, stride, stride, rows, h.data(), nullptr, 10, 120, k.code, 0);
            for (int32_t j = 1; j <= (k.column ? rows : stride) - 2; j++) {
                size_t at = k.column ? (size_t)j * stride + k.index : (size_t)k.index * stride + j;
                EXPECT_EQ(orig[at] > 10 ? orig[at] - 10 : orig[at], h[at]) << k.code << " " << j;
            }
        }
}

TEST_F(HeatTest, RandomLossAppliesBetweenTurbulenceAndOxygen) {
    const int32_t stride = 6, rows = 4;
    std::vector<uint8_t> h((size_t)stride * rows, 0);
    const uint8_t line[4] = {220, 150, 40, 51};
    // Row 2 is the last interior row of this 6 × 4 field, so nothing writes it after its own
    // visits.
    memcpy(&h[(size_t)2 * stride + 1], line, 4); // the last visited row of the upward case
    e.random = 8;
    const int32_t random = fireRand(e.random);
    e.random = 8;
    propagateHeat(e, stride, stride, rows, h.data(), nullptr, 200, 50, 4, 0);
    // Worked through: 220 is above 200 and drops to 20. 150 and 51 lie between 50 and 200 and lose
    // random % 51, at most 50, so 51 stays at 1 or more. 40 is not above 50 and is kept.
    const int32_t loss = random % 51;
    EXPECT_EQ(20, h[(size_t)2 * stride + 1]);
    EXPECT_EQ(150 - loss, h[(size_t)2 * stride + 2]);
    EXPECT_EQ(40, h[(size_t)2 * stride + 3]);
    EXPECT_EQ(51 - loss, h[(size_t)2 * stride + 4]);
}

TEST_F(HeatTest, CaseAboveSevenOnlyInjectsDrops) {
    const int32_t stride = 9, rows = 7;
    std::vector<uint8_t> h((size_t)stride * rows), drops((size_t)stride * rows);
    for (size_t i = 0; i < h.size(); i++) {
        h[i] = (uint8_t)(i * 53 % 256);
        drops[i] = (uint8_t)(i * 29 % 41); // around the threshold 20
    }
    // Codes outside 0 to 7, negative ones included, move no heat. With the last argument 1, a heat
    // cell takes its drop where the drop is above 20, and the state advances by one draw. With 0,
    // the field stays as it was.
    for (int32_t code : {8, 9, 255, 1000, -1}) {
        std::vector<uint8_t> field = h;
        e.random = 3;
        propagateHeat(e, stride, stride, rows, field.data(), drops.data(), 10, 120, code, 1);
        EXPECT_EQ(stateAfter(3, 1), e.random);
        for (size_t i = 0; i < h.size(); i++) ASSERT_EQ(drops[i] > 20 ? drops[i] : h[i], field[i]) << code << " " << i;
        field = h;
        propagateHeat(e, stride, stride, rows, field.data(), drops.data(), 10, 120, code, 0);
        EXPECT_EQ(h, field);
    }
}

// The drops layer written out: blocks from the replayed draws, then the fall by one row.
void referenceSprinkle(EngineState& e, int32_t stride, int32_t rows, const uint8_t* seed, uint8_t* drop) {
    const FireSettings& s = e.settings;
    const int32_t sw = e.render.scaledWidth, sh = e.render.scaledHeight;
    const int32_t bw = truncToInt((float)sw * (float)s.dropSize / 10000.0f) + 1;
    const int32_t bh = truncToInt((float)sh * (float)s.dropSize / 6000.0f) + 1;
    const int32_t blocks = truncToInt(1.0f + 0.0002f * (float)s.dropDensity * (float)sw);
    // When either scaled size holds no whole tile, no block is placed and no draw is taken, but
    // the fall below still runs.
    if (sw / bw > 0 && sh / bh > 0)
        for (int32_t b = 0; b < blocks; b++) {
            int32_t x0 = bw * (fireRand(e.random) % (sw / bw));
            int32_t y0 = bh * (fireRand(e.random) % (sh / bh));
            for (int32_t y = y0; y < y0 + bh; y++)
                for (int32_t x = x0; x < x0 + bw; x++) {
                    if (!(x > 1 && x < stride - 2 && y > 1 && y < rows - 2)) continue;
                    size_t at = (size_t)y * stride + x;
                    int v = drop[at] > seed[at] ? drop[at] : seed[at];
                    drop[at] = (uint8_t)(v > 200 ? 200 : v);
                }
        }
    // The fall runs bottom-up, so row r is read before it is replaced. Each cell of rows 3 to rows
    // - 1 becomes the average of the cell two rows up, the cell one row up and that cell's two
    // sides.
    for (int32_t r = rows - 2; r >= 2; r--)
        for (int32_t c = 1; c <= stride - 2; c++) {
            int v = (drop[(size_t)(r - 1) * stride + c] + drop[(size_t)r * stride + c - 1] +
                     drop[(size_t)r * stride + c + 1] + drop[(size_t)r * stride + c]) / 4;
            drop[(size_t)(r + 1) * stride + c] = (uint8_t)(v > 255 ? 255 : v);
        }
}

// 40 × 255 / 10000 = 1.02 and 30 × 255 / 6000 = 1.275 both truncate to 1, which makes the blocks 2
// wide and 2 high. 1 + 0.0002 × 255 × 40 = 3.04 gives three blocks per call, and the seed of 255
// is capped to 200.
TEST_F(HeatTest, DropBlocksAreClippedToTheInnerCellsAndCapped) {
    e.settings.dropSize = 255; // blocks of 2 × 2 on a 20 × 15 grid of tiles
    e.settings.dropDensity = 255;
    const int32_t stride = 30, rows = 22; // smaller than the grid: blocks also fall off the far edges
    std::vector<uint8_t> seed((size_t)stride * rows, 255), drop((size_t)stride * rows, 0);
    std::vector<uint8_t> want = drop;
    e.random = 17;
    int rowTwoHits = 0;
    for (int call = 0; call < 40; call++) {
        uint32_t before = e.random;
        sprinkleDrops(e, stride, rows, seed.data(), drop.data());
        uint32_t after = e.random;
        e.random = before;
        referenceSprinkle(e, stride, rows, seed.data(), want.data());
        ASSERT_EQ(after, e.random);
        ASSERT_EQ(want, drop) << "call " << call;
        // Only blocks write row 2, and only 200 or nothing, never at its outer two cells.
        for (int32_t c = 0; c < stride; c++) {
            uint8_t v = drop[(size_t)2 * stride + c];
            ASSERT_TRUE(v == 0 || v == 200);
            if (c < 2 || c > stride - 3) {
                ASSERT_EQ(0, v);
            }
            rowTwoHits += v != 0;
        }
    }
    EXPECT_GT(rowTwoHits, 0);
    // Rows 0 and 1 and the outer columns are reached neither by blocks, which stay two cells in,
    // nor by the fall.
    for (int32_t c = 0; c < stride; c++) EXPECT_EQ(0, drop[c] | drop[(size_t)stride + c]);
    for (int32_t r = 0; r < rows; r++) EXPECT_EQ(0, drop[(size_t)r * stride] | drop[(size_t)r * stride + stride - 1]);
}

// Zero or negative scaled sizes give less than one tile across, so the state must stay at 21. The
// existing drops must still fall exactly as in the reference.
TEST_F(HeatTest, NoTileMeansNoBlockAndNoDrawButTheDropsStillFall) {
    const int32_t stride = 8, rows = 9;
    std::vector<uint8_t> seed((size_t)stride * rows, 255), drop((size_t)stride * rows);
    for (size_t i = 0; i < drop.size(); i++) drop[i] = (uint8_t)(i * 41 % 256);
    struct Case {
        int32_t w, h;
    } cases[] = {{0, 30}, {40, 0}, {-5, 30}, {40, -1}};
    for (const Case& k : cases) {
        e.render.scaledWidth = k.w;
        e.render.scaledHeight = k.h;
        std::vector<uint8_t> got = drop, want = drop;
        e.random = 21;
        sprinkleDrops(e, stride, rows, seed.data(), got.data());
        EXPECT_EQ(21u, e.random);
        referenceSprinkle(e, stride, rows, seed.data(), want.data());
        EXPECT_EQ(want, got) << k.w << "," << k.h;
    }
}

TEST_F(HeatTest, LowDensityPlacesOneBlockPerStep) {
    e.settings.dropDensity = 1; // 1 + 0.0002 × 1 × 40 is below 2
    std::vector<uint8_t> seed(8 * 9, 0), drop(8 * 9, 0);
    e.random = 21;
    // One block takes two draws, one for its tile column and one for its tile row.
    sprinkleDrops(e, 8, 9, seed.data(), drop.data());
    EXPECT_EQ(stateAfter(21, 2), e.random);
}

// Row 2 and column 2 come before the centre in reading order and are outside both ranges, so they
// are unchanged when it is reached. A touched centre therefore becomes 337 / 4 = 84. The cases sit
// on each side of the limits 9/10, 127/128 and 199/200.
TEST_F(HeatTest, SmoothingTouchesOnlyMidAndNearColdCells) {
    struct Case {
        uint8_t centre;
        bool touched;
    } cases[] = {{0, true}, {9, true}, {10, false}, {127, false}, {128, true}, {199, true}, {200, false}, {255, false}};
    for (const Case& k : cases) {
        const int32_t stride = 7, rows = 7;
        std::vector<uint8_t> h((size_t)stride * rows, 60);
        auto at = [&](int32_t c, int32_t r) -> uint8_t& { return h[(size_t)r * stride + c]; };
        at(3, 2) = 100; // neighbours outside both touched ranges
        at(3, 4) = 104;
        at(2, 3) = 120;
        at(4, 3) = 13;
        at(3, 3) = k.centre;
        smoothHeat(stride, rows, h.data(), 1);
        EXPECT_EQ(k.touched ? (100 + 104 + 120 + 13) / 4 : k.centre, at(3, 3)) << (int)k.centre;
    }
}

TEST_F(HeatTest, SmoothingPassesRunInPlaceInReadingOrder) {
    const int32_t stride = 11, rows = 9;
    std::vector<uint8_t> h((size_t)stride * rows);
    Lcg g{5};
    for (uint8_t& v : h) v = g.byte();
    std::vector<uint8_t> want = h;
    // The expectation smooths want in place, so each cell sees its up and left neighbours already
    // smoothed in this pass. Only cells two or more from every edge change.
    for (int p = 0; p < 2; p++)
        for (int32_t r = 2; r <= rows - 3; r++)
            for (int32_t c = 2; c <= stride - 3; c++) {
                uint8_t& v = want[(size_t)r * stride + c];
                if ((v >= 128 && v <= 199) || v <= 9)
                    v = (uint8_t)((want[(size_t)(r - 1) * stride + c] + want[(size_t)(r + 1) * stride + c] +
                                   want[(size_t)r * stride + c - 1] + want[(size_t)r * stride + c + 1]) / 4);
            }
    std::vector<uint8_t> same = h;
    // Zero and negative pass counts must leave the field exactly as it was.
    smoothHeat(stride, rows, same.data(), 0);
    smoothHeat(stride, rows, same.data(), -3);
    EXPECT_EQ(h, same);
    smoothHeat(stride, rows, h.data(), 2);
    EXPECT_EQ(want, h);
}

// Nothing is asserted, so the test passes if every call returns. The sizes include zero,
// negatives, fields with no interior and more columns than the stride.
TEST_F(HeatTest, DegenerateSizesTouchNothingOutside) {
    std::vector<uint8_t> h(64, 7), d(64, 90), s(64, 255);
    struct Case {
        int32_t stride, cols, rows;
    } cases[] = {{0, 0, 0}, {-4, 4, 4}, {4, -4, 4}, {4, 4, -4}, {1, 1, 8}, {2, 2, 2}, {8, 1, 8}, {4, 9, 4}};
    for (const Case& k : cases) {
        for (int32_t code = 0; code <= 8; code++)
            propagateHeat(e, k.stride, k.cols, k.rows, h.data(), d.data(), 10, 120, code, 1);
        sprinkleDrops(e, k.stride, k.rows, s.data(), d.data());
        smoothHeat(k.stride, k.rows, h.data(), 2);
    }
    // Negative scaled sizes: a block size of 0 has no tiles, a negative one gives empty blocks.
    e.settings.dropSize = 255;
    for (int32_t w : {-40, -100000, INT32_MIN}) {
        e.render.scaledWidth = w;
        e.render.scaledHeight = w;
        sprinkleDrops(e, 8, 8, s.data(), d.data());
    }
    // Each null buffer is passed alone, with otherwise ordinary sizes.
    propagateHeat(e, 8, 8, 8, nullptr, d.data(), 10, 120, 4, 1);
    propagateHeat(e, 8, 8, 8, h.data(), nullptr, 10, 120, 4, 1);
    sprinkleDrops(e, 8, 8, nullptr, d.data());
    smoothHeat(8, 8, nullptr, 2);
}

} // namespace
