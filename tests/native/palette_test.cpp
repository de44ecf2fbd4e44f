// The built-in fire palette, the four-stop colour ramp and the palette the colouring reads.
#include <gtest/gtest.h>
#include <string.h>
#include "engine/render.h"
#include "engine/settings.h"

namespace {

const uint32_t white = 0xFFFFFF, yellow = 0x00FFFF, red = 0x0000FF, black = 0x000000;

// A ramp with a guard entry on either side, every byte preset to a sentinel.
struct GuardedRamp {
    uint8_t entries[258][4];
    GuardedRamp() { memset(entries, 0xAB, sizeof entries); }
    uint8_t (*table())[4] { return entries + 1; }
    const uint8_t* at(int i) const { return entries[i + 1]; }
    bool guardsIntact() const {
        for (int b = 0; b < 4; b++)
            if (entries[0][b] != 0xAB || entries[257][b] != 0xAB) return false;
        for (int i = 1; i < 257; i++)
            if (entries[i][3] != 0xAB) return false;
        return true;
    }
};

// Table bytes are blue, green, red.
void expectBGR(const uint8_t* e, int b, int g, int r, int index) {
    EXPECT_EQ(b, e[0]) << "entry " << index;
    EXPECT_EQ(g, e[1]) << "entry " << index;
    EXPECT_EQ(r, e[2]) << "entry " << index;
}

TEST(Palette, BuiltInTableSpotChecksAndChecksum) {
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0x00, 0x00, 0x00},   {1, 0x00, 0x00, 0x18},   {12, 0x28, 0x00, 0x1C}, {23, 0x80, 0x00, 0x00},
        {71, 0xFC, 0x40, 0x00},  {72, 0xFC, 0x44, 0x00},  {73, 0xFC, 0x44, 0x00}, {74, 0xFC, 0x48, 0x00},
        {75, 0xFC, 0x48, 0x00},  {76, 0xFC, 0x4C, 0x00},  {139, 0xFC, 0xD0, 0x00}, {188, 0xFC, 0xFC, 0x04},
        {233, 0xFC, 0xFC, 0xA8}, {255, 0xFC, 0xFC, 0xFC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r, builtInPalette[c.index][0]) << c.index;
        EXPECT_EQ(c.g, builtInPalette[c.index][1]) << c.index;
        EXPECT_EQ(c.b, builtInPalette[c.index][2]) << c.index;
    }
    // FNV-1a over the 768 bytes in table order.
    uint32_t h = 2166136261u;
    for (int i = 0; i < 256; i++)
        for (int ch = 0; ch < 3; ch++) h = (h ^ builtInPalette[i][ch]) * 16777619u;
    EXPECT_EQ(0xAD77FD6Du, h);
    // The flames run from red through orange to yellow: no entry between them carries blue (a blue
    // there paints magenta lines along the flames' contours).
    for (int i = 23; i <= 187; i++) EXPECT_EQ(0, builtInPalette[i][2]) << "entry " << i;
}

TEST(Palette, DefaultStopsGiveWhiteYellowRedAndACubicFade) {
    GuardedRamp ramp;
    buildGradientRamp(ramp.table(), white, yellow, red, black, 0, 85, 171, 255);
    expectBGR(ramp.at(0), 255, 255, 255, 0);
    expectBGR(ramp.at(42), 129, 255, 255, 42); // 255 - 42 x 255 / 85
    expectBGR(ramp.at(85), 0, 255, 255, 85);
    expectBGR(ramp.at(128), 0, 127, 255, 128); // 255 - 43 x 255 / 86 = 127.5
    expectBGR(ramp.at(171), 0, 0, 255, 171);
    // 255 x (1 - ((i - 171) / 84)^3), truncated.
    const struct {
        int index, red;
    } fade[] = {{172, 254}, {200, 244}, {230, 166}, {254, 8}};
    for (const auto& f : fade) expectBGR(ramp.at(f.index), 0, 0, f.red, f.index);
    for (int i = 172; i < 254; i++) EXPECT_GE(ramp.at(i)[2], ramp.at(i + 1)[2]) << i;
    EXPECT_EQ(0xAB, ramp.at(255)[0]); // entry 255 is left as it is
    EXPECT_TRUE(ramp.guardsIntact());
}

TEST(Palette, EqualFirstStopsMakeAHardStep) {
    GuardedRamp ramp;
    const uint32_t c1 = 0x102030, c2 = 0x405060, c3 = 0x708090, c4 = 0xA0B0C0;
    buildGradientRamp(ramp.table(), c1, c2, c3, c4, 10, 10, 100, 200);
    expectBGR(ramp.at(0), 0x10, 0x20, 0x30, 0);
    expectBGR(ramp.at(9), 0x10, 0x20, 0x30, 9);
    expectBGR(ramp.at(10), 0x40, 0x50, 0x60, 10);
    expectBGR(ramp.at(100), 0x70, 0x80, 0x90, 100);
    expectBGR(ramp.at(200), 0xA0, 0xB0, 0xC0, 200);
    expectBGR(ramp.at(254), 0xA0, 0xB0, 0xC0, 254);
    EXPECT_TRUE(ramp.guardsIntact());
}

TEST(Palette, LastStopAt255WritesNoTail) {
    GuardedRamp ramp;
    buildGradientRamp(ramp.table(), white, yellow, red, black, 0, 85, 171, 255);
    EXPECT_NE(0, ramp.at(254)[2]); // still on the fade, not the last stop's black
    GuardedRamp early;
    buildGradientRamp(early.table(), white, yellow, red, black, 0, 85, 171, 200);
    for (int i = 200; i < 255; i++) expectBGR(early.at(i), 0, 0, 0, i);
    EXPECT_EQ(0xAB, early.at(255)[0]);
}

TEST(Palette, StartEntriesAt255AreWrittenAndOutsidePositionsStayInTheTable) {
    GuardedRamp ramp;
    buildGradientRamp(ramp.table(), white, yellow, 0x332211, black, 0, 85, 255, 255);
    expectBGR(ramp.at(255), 0x33, 0x22, 0x11, 255);
    EXPECT_TRUE(ramp.guardsIntact());

    const int32_t odd[][4] = {
        {-5, 300, 40, 20},          {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
        {200, 100, 50, 10},         {256, 256, 256, 256},
        {INT32_MAX, -1, 0, -100},   {-1000, -1000, 2000, 3000},
    };
    for (const auto& p : odd) {
        GuardedRamp r;
        buildGradientRamp(r.table(), white, yellow, red, black, p[0], p[1], p[2], p[3]);
        EXPECT_TRUE(r.guardsIntact()) << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
    }
    // Out of order: the last stop's tail overwrites what the earlier steps wrote.
    GuardedRamp r;
    buildGradientRamp(r.table(), white, yellow, red, 0x010203, 200, 100, 50, 10);
    expectBGR(r.at(9), 255, 255, 255, 9);
    expectBGR(r.at(10), 0x01, 0x02, 0x03, 10);
    expectBGR(r.at(254), 0x01, 0x02, 0x03, 254);
}

TEST(Palette, FirePaletteComesFromTheBuiltInTableOrTheReversedRamp) {
    FireSettings saved = workingSettings;
    defaultSettings(&workingSettings);
    buildFirePalette();
    for (int k : {0, 72, 200, 255}) {
        EXPECT_EQ(builtInPalette[k][2], firePalette[k][0]) << k;
        EXPECT_EQ(builtInPalette[k][1], firePalette[k][1]) << k;
        EXPECT_EQ(builtInPalette[k][0], firePalette[k][2]) << k;
        EXPECT_EQ(0, firePalette[k][3]) << k;
    }
    EXPECT_EQ(0x44, firePalette[73][1]);

    workingSettings.customGradient = 1;
    workingSettings.gradientColor1 = 0x0000FF; // red at the bright end
    workingSettings.gradientColor4 = 0x112233;
    buildFirePalette();
    EXPECT_EQ(0, firePalette[255][0]);
    EXPECT_EQ(0, firePalette[255][1]);
    EXPECT_EQ(255, firePalette[255][2]);
    EXPECT_EQ(0x10, firePalette[1][0]); // ramp entry 254 is on the fade, short of the last stop
    for (int k = 0; k < 256; k++) {
        EXPECT_EQ(0, memcmp(firePalette[k], gradientRamp[255 - k], 3)) << k;
        EXPECT_EQ(0, firePalette[k][3]) << k;
    }
    workingSettings = saved;
}

} // namespace
