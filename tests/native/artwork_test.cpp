// The skin's bitmaps: the committed files under resources/bitmaps and resources/bitmaps.rc must be
// exactly what tools/artgen makes now, and each file must have the size, depth and key colour the
// dialogs expect of its id.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tools/artgen/artwork.h"

namespace {

struct ExpectedBitmap {
    int id, width, height, bits;
    uint8_t keyR, keyG, keyB;
};

// Written from the dialogs' bitmap tables, independently of the generator's own table.
const ExpectedBitmap kExpected[] = {
    {101, 92, 64, 8, 0, 0, 0},    {102, 92, 35, 24, 0, 0, 0},   {103, 84, 30, 8, 0, 0, 0},
    {104, 84, 30, 8, 0, 0, 0},    {105, 84, 30, 8, 0, 0, 0},    {106, 84, 30, 8, 0, 0, 0},
    {107, 84, 30, 8, 0, 0, 0},    {108, 84, 30, 8, 0, 0, 0},    {109, 160, 30, 8, 0, 0, 0},
    {110, 80, 8, 8, 0, 0, 0},     {111, 80, 8, 8, 0, 0, 0},     {112, 80, 8, 8, 0, 0, 0},
    {113, 80, 8, 8, 0, 0, 0},     {114, 80, 8, 8, 0, 0, 0},     {115, 80, 8, 8, 0, 0, 0},
    {116, 80, 8, 8, 0, 0, 0},     {117, 80, 8, 8, 0, 0, 0},     {118, 80, 8, 8, 0, 0, 0},
    {119, 80, 8, 8, 0, 0, 0},     {120, 80, 8, 8, 0, 0, 0},     {121, 80, 8, 8, 0, 0, 0},
    {122, 80, 8, 8, 0, 0, 0},     {123, 10, 10, 8, 0, 0, 0},    {124, 10, 10, 8, 0, 0, 0},
    {125, 10, 10, 8, 0, 0, 0},    {129, 40, 15, 8, 0, 0, 0},    {130, 40, 15, 8, 0, 0, 0},
    {131, 40, 15, 8, 0, 0, 0},    {132, 25, 100, 8, 0, 0, 0},   {133, 25, 100, 8, 0, 0, 0},
    {134, 20, 20, 8, 0, 0, 0},    {136, 25, 20, 8, 0, 0, 0},    {137, 25, 20, 8, 0, 0, 0},
    {138, 25, 20, 8, 0, 0, 0},    {139, 125, 20, 24, 0, 0, 0},  {140, 77, 31, 8, 0, 0, 0},
    {141, 77, 31, 8, 0, 0, 0},    {142, 77, 31, 8, 0, 0, 0},    {143, 77, 31, 8, 0, 0, 0},
    {144, 77, 31, 8, 0, 0, 0},    {145, 77, 31, 8, 0, 0, 0},    {146, 70, 16, 4, 0, 0, 0},
    {147, 70, 16, 4, 0, 0, 0},    {148, 70, 16, 4, 0, 0, 0},    {149, 70, 16, 4, 0, 0, 0},
    {150, 70, 16, 4, 0, 0, 0},    {151, 70, 16, 4, 0, 0, 0},    {152, 70, 16, 4, 0, 0, 0},
    {153, 70, 16, 4, 0, 0, 0},    {154, 70, 16, 4, 0, 0, 0},    {155, 70, 16, 4, 0, 0, 0},
    {156, 80, 8, 8, 0, 0, 0},     {157, 80, 8, 8, 0, 0, 0},     {158, 80, 8, 8, 0, 0, 0},
    {159, 93, 35, 24, 0, 0, 0},   {160, 93, 35, 24, 0, 0, 0},   {161, 93, 35, 24, 0, 0, 0},
    {162, 60, 60, 8, 0, 0, 0},    {163, 60, 60, 8, 0, 0, 0},    {164, 17, 17, 24, 0, 0, 0},
    {165, 20, 20, 8, 0, 0, 0},    {166, 20, 20, 8, 0, 0, 0},    {167, 20, 20, 8, 0, 0, 0},
    {168, 176, 30, 24, 0, 0, 0},  {169, 92, 30, 24, 0, 0, 0},   {170, 30, 30, 8, 0, 0, 0},
    {171, 30, 30, 8, 0, 0, 0},    {172, 30, 30, 8, 0, 0, 0},    {173, 30, 30, 8, 0, 0, 0},
    {174, 30, 30, 8, 0, 0, 0},    {175, 30, 30, 8, 0, 0, 0},    {178, 400, 320, 8, 0, 0, 0},
    {179, 64, 35, 8, 0, 0, 0},    {180, 64, 35, 8, 0, 0, 0},    {181, 64, 35, 8, 0, 0, 0},
    {182, 64, 35, 8, 0, 0, 0},    {183, 64, 35, 8, 0, 0, 0},    {184, 64, 35, 8, 0, 0, 0},
    {185, 40, 15, 8, 0, 0, 0},    {186, 40, 15, 8, 0, 0, 0},    {188, 120, 130, 8, 0, 0, 128},
    {189, 64, 64, 8, 0, 0, 0},    {190, 78, 16, 4, 0, 0, 0},    {191, 90, 16, 4, 0, 0, 0},
    {192, 70, 16, 4, 0, 0, 0},    {193, 70, 16, 4, 0, 0, 0},    {194, 70, 16, 4, 0, 0, 0},
    {195, 80, 8, 8, 0, 0, 0},
};

std::string sourcePath(const std::string& rel) { return std::string(ZEL_SOURCE_DIR) + "/" + rel; }

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

const std::vector<ArtworkFile>& generated() {
    static const std::vector<ArtworkFile> files = generateArtwork();
    return files;
}

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// A parsed .bmp of the forms the generator writes; pixel (x, y) counts y from the top.
struct Bmp {
    int width = 0, height = 0, bits = 0;
    uint32_t rowBytes = 0, offBits = 0;
    const std::vector<uint8_t>* bytes = nullptr;
};

struct Colour {
    uint8_t r, g, b;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};

Colour pixelAt(const Bmp& bmp, int x, int y) {
    const std::vector<uint8_t>& b = *bmp.bytes;
    size_t row = bmp.offBits + (size_t)(bmp.height - 1 - y) * bmp.rowBytes;
    if (bmp.bits == 24) return Colour{b[row + x * 3 + 2], b[row + x * 3 + 1], b[row + x * 3]};
    int index = bmp.bits == 8 ? b[row + x] : (x % 2 == 0 ? b[row + x / 2] >> 4 : b[row + x / 2] & 0x0F);
    size_t entry = 54 + (size_t)index * 4;
    return Colour{b[entry + 2], b[entry + 1], b[entry]};
}

// Checks every header field against the expected picture; fills `bmp` for pixel reads.
void checkHeaders(const ExpectedBitmap& e, const std::vector<uint8_t>& b, Bmp& bmp) {
    SCOPED_TRACE(e.id);
    uint32_t entries = e.bits == 8 ? 256 : (e.bits == 4 ? 16 : 0);
    uint32_t rowBytes = (uint32_t)((e.width * e.bits + 31) / 32 * 4);
    uint32_t offBits = 14 + 40 + entries * 4;
    ASSERT_GE(b.size(), (size_t)offBits);
    EXPECT_EQ('B', b[0]);
    EXPECT_EQ('M', b[1]);
    EXPECT_EQ(b.size(), le32(b, 2));
    EXPECT_EQ(0u, le32(b, 6));
    EXPECT_EQ(offBits, le32(b, 10));
    EXPECT_EQ(40u, le32(b, 14));
    EXPECT_EQ((uint32_t)e.width, le32(b, 18));
    EXPECT_EQ((uint32_t)e.height, le32(b, 22)); // positive: bottom-up
    EXPECT_EQ(1u, le16(b, 26));
    EXPECT_EQ((uint32_t)e.bits, le16(b, 28));
    EXPECT_EQ(0u, le32(b, 30)); // BI_RGB
    EXPECT_EQ(rowBytes * e.height, le32(b, 34));
    EXPECT_EQ(entries, le32(b, 46));
    ASSERT_EQ((size_t)offBits + rowBytes * e.height, b.size());
    // Padding at the end of each row is zero.
    uint32_t used = (uint32_t)((e.width * e.bits + 7) / 8);
    for (int y = 0; y < e.height; ++y)
        for (uint32_t i = used; i < rowBytes; ++i) ASSERT_EQ(0, b[offBits + y * rowBytes + i]) << "row " << y;
    // Indices stay inside the colour table (4-bit: every nibble is an entry anyway).
    bmp.width = e.width;
    bmp.height = e.height;
    bmp.bits = e.bits;
    bmp.rowBytes = rowBytes;
    bmp.offBits = offBits;
    bmp.bytes = &b;
}

TEST(Artwork, GeneratorMakesExactlyTheExpectedIds) {
    const std::vector<ArtworkFile>& files = generated();
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(kExpected[i].id, files[i].id);
        EXPECT_EQ(kExpected[i].width, files[i].width);
        EXPECT_EQ(kExpected[i].height, files[i].height);
        EXPECT_EQ(kExpected[i].bits, files[i].bitsPerPixel);
    }
}

TEST(Artwork, CommittedBitmapsAreWhatTheGeneratorMakesNow) {
    for (const ArtworkFile& f : generated()) {
        std::vector<uint8_t> committed;
        std::string path = sourcePath("resources/bitmaps/" + artworkFileName(f.id));
        ASSERT_TRUE(readFile(path, committed)) << path << " missing: run artgen";
        EXPECT_TRUE(committed == f.bytes) << path << " is stale: run artgen and commit the result";
    }
}

TEST(Artwork, CommittedResourceScriptIsWhatTheGeneratorMakesNow) {
    std::vector<uint8_t> committed;
    ASSERT_TRUE(readFile(sourcePath("resources/bitmaps.rc"), committed));
    std::string text(committed.begin(), committed.end());
    EXPECT_EQ(artworkResourceScript(), text);
    // Russian language first, then one line per bitmap.
    size_t language = text.find("LANGUAGE 0x19, 0x01");
    ASSERT_NE(std::string::npos, language);
    for (const ExpectedBitmap& e : kExpected) {
        std::string line = std::to_string(e.id) + " BITMAP \"resources/bitmaps/" + std::to_string(e.id) + ".bmp\"\n";
        size_t at = text.find(line);
        EXPECT_NE(std::string::npos, at) << line;
        EXPECT_LT(language, at) << line;
    }
}

TEST(Artwork, HeadersSizesDepthsAndKeyColourPerId) {
    for (const ExpectedBitmap& e : kExpected) {
        SCOPED_TRACE(e.id);
        std::vector<uint8_t> b;
        ASSERT_TRUE(readFile(sourcePath("resources/bitmaps/" + std::to_string(e.id) + ".bmp"), b));
        Bmp bmp;
        checkHeaders(e, b, bmp);
        if (HasFatalFailure()) return;
        Colour key{e.keyR, e.keyG, e.keyB};
        EXPECT_TRUE(pixelAt(bmp, 0, 0) == key);
        // Something is drawn: a good part of the picture differs from the key colour.
        int drawn = 0;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                if (!(pixelAt(bmp, x, y) == key)) ++drawn;
        EXPECT_GT(drawn, e.width * e.height / 20);
    }
}

// Loads a committed bitmap for the shape checks below.
bool loadBitmap(int id, std::vector<uint8_t>& bytes, Bmp& bmp) {
    for (const ExpectedBitmap& e : kExpected)
        if (e.id == id) {
            if (!readFile(sourcePath("resources/bitmaps/" + std::to_string(id) + ".bmp"), bytes)) return false;
            checkHeaders(e, bytes, bmp);
            return true;
        }
    return false;
}

// The fire slider uses only the red channel of a caption as intensity and writes red = green =
// intensity, blue 0: captions are grey-free yellow intensity on black, centred in 80 columns.
TEST(Artwork, SliderCaptionsAreCentredIntensityOnBlack) {
    const int ids[] = {110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 156, 157, 158};
    for (int id : ids) {
        SCOPED_TRACE(id);
        std::vector<uint8_t> bytes;
        Bmp bmp;
        ASSERT_TRUE(loadBitmap(id, bytes, bmp));
        int left = 80, right = -1;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 80; ++x) {
                Colour c = pixelAt(bmp, x, y);
                EXPECT_EQ(c.r, c.g);
                EXPECT_EQ(0, c.b);
                if (c.r == 0) continue;
                EXPECT_GE(c.r, 180) << "letters must read over the backdrop";
                if (x < left) left = x;
                if (x > right) right = x;
            }
        ASSERT_LE(left, right);
        EXPECT_LE(abs(left - (79 - right)), 1) << "left margin " << left << ", right margin " << 79 - right;
    }
}

// The ramp editor's thumb is 15 pixels square, drawn from the image's top-left corner with the
// key colour skipped: everything outside that square is key, its middle is not.
TEST(Artwork, ThumbFillsOnlyItsFifteenPixelSquare) {
    std::vector<uint8_t> bytes;
    Bmp bmp;
    ASSERT_TRUE(loadBitmap(134, bytes, bmp));
    Colour key = pixelAt(bmp, 0, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x >= 15 || y >= 15) {
                EXPECT_TRUE(pixelAt(bmp, x, y) == key) << x << "," << y;
            }
    for (int y = 2; y < 13; ++y)
        for (int x = 2; x < 13; ++x) EXPECT_FALSE(pixelAt(bmp, x, y) == key) << x << "," << y;
}

// Shapes that the shaped hit test sees: the key colour only around the drawn shape, never inside
// it. Each case names a rectangle that must be free of the key colour and points that must be key.
struct ShapeCase {
    int id;
    int l, t, r, b;   // inclusive rectangle inside the shape
    int keyX, keyY;   // a point outside the shape (besides the top-left pixel)
};
const ShapeCase kShapes[] = {
    {103, 3, 3, 80, 29, 83, 0},  {105, 3, 3, 80, 29, 83, 0},  {145, 3, 3, 73, 30, 76, 0},
    {123, 2, 2, 7, 7, 9, 9},     {125, 2, 2, 7, 7, 9, 0},     {132, 2, 3, 22, 96, 24, 99},
    {133, 2, 3, 22, 96, 0, 99},  {136, 4, 4, 20, 15, 24, 19}, {138, 2, 2, 22, 17, 0, 19},
    {166, 6, 6, 13, 13, 19, 19}, {167, 6, 6, 13, 13, 19, 0},  {162, 12, 12, 47, 47, 59, 59},
    {163, 12, 12, 47, 47, 0, 59}, {180, 3, 3, 60, 31, 63, 34}, {109, 3, 3, 156, 26, 159, 29},
};

TEST(Artwork, ShapedControlsKeepTheKeyColourOutsideTheirShape) {
    for (const ShapeCase& s : kShapes) {
        SCOPED_TRACE(s.id);
        std::vector<uint8_t> bytes;
        Bmp bmp;
        ASSERT_TRUE(loadBitmap(s.id, bytes, bmp));
        Colour key = pixelAt(bmp, 0, 0);
        EXPECT_TRUE(pixelAt(bmp, s.keyX, s.keyY) == key);
        for (int y = s.t; y <= s.b; ++y)
            for (int x = s.l; x <= s.r; ++x) ASSERT_FALSE(pixelAt(bmp, x, y) == key) << x << "," << y;
    }
}

// The preset preview burns the pixels that differ from navy: white letters on navy blue.
TEST(Artwork, FireLoadIsWhiteOnNavy) {
    std::vector<uint8_t> bytes;
    Bmp bmp;
    ASSERT_TRUE(loadBitmap(188, bytes, bmp));
    int white = 0, other = 0;
    Colour navy{0, 0, 128};
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 120; ++x) {
            Colour c = pixelAt(bmp, x, y);
            if (c == Colour{255, 255, 255}) ++white;
            else if (!(c == navy)) ++other;
            if (!(c == navy)) {
                EXPECT_TRUE(c.r == c.g && c.b >= c.r) << x << "," << y; // white to navy only
            }
        }
    EXPECT_GT(white, 1000);
    EXPECT_LT(other, white);
}

} // namespace
