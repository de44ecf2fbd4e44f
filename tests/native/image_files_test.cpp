// Image files of the standalone renderer: hostile and cut files are refused in plain words before
// any decoder runs, BMP is read either way up, and what zelfire writes reads back.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "apps/zelfire/image_files.h"
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;
typedef std::vector<uint8_t> Bytes;

void add16(Bytes& b, uint32_t v, bool big) {
    if (big) b.push_back((uint8_t)(v >> 8)), b.push_back((uint8_t)v);
    else b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8));
}
void add32(Bytes& b, uint32_t v, bool big) {
    if (big) add16(b, v >> 16, true), add16(b, v & 0xFFFF, true);
    else add16(b, v & 0xFFFF, false), add16(b, v >> 16, false);
}

// A BMP header (14 + 40 bytes) for the given size and bits, pixel data right after it.
Bytes bmpHeader(int32_t width, int32_t height, int bits, uint32_t fileSize, uint32_t compression = 0) {
    Bytes b = {'B', 'M'};
    add32(b, fileSize, false);
    add32(b, 0, false);
    add32(b, 54, false);
    add32(b, 40, false);
    add32(b, (uint32_t)width, false);
    add32(b, (uint32_t)height, false);
    add16(b, 1, false);
    add16(b, (uint32_t)bits, false);
    add32(b, compression, false);
    for (int i = 0; i < 5; i++) add32(b, 0, false);
    return b;
}

// The crafted JPEG that made stb write past its Huffman table: a DHT segment declaring more than
// 256 codes (length 2059: class/id 0x13, eight counts of 0, eight of 255, then 2040 zero bytes).
Bytes craftedHuffmanTable() {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xC4, 2059 >> 8, 2059 & 0xFF, 0x13};
    b.insert(b.end(), 8, 0x00);
    b.insert(b.end(), 8, 0xFF);
    b.insert(b.end(), 2040, 0x00);
    return b;
}

// The same table inside an otherwise complete file, so that the decoder itself must refuse it.
Bytes craftedHuffmanTableInAFile() {
    Bytes b = craftedHuffmanTable();
    const Bytes frame = {0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1, 0x11, 0};
    const Bytes scan = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9};
    b.insert(b.end(), frame.begin(), frame.end());
    b.insert(b.end(), scan.begin(), scan.end());
    return b;
}

Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    add32(b, 13, true);
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    add32(b, width, true);
    add32(b, height, true);
    b.insert(b.end(), {8, 2, 0, 0, 0});
    add32(b, 0, true); // the CRC is never reached
    return b;
}

TEST_F(ZelfireTest, UnusableImagesAreRefusedInPlainWordsBeforeDecoding) {
    Bytes png = readBytes(input);
    ASSERT_EQ(exitOk, zelfire({input, file("whole.jpg"), "--set", "iterations=1", "--quiet"}).status);
    Bytes jpeg = readBytes(file("whole.jpg"));
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0x40, 24, 0};
    tga.resize(66, 0);
    Bytes shortBmp = bmpHeader(4000, 3000, 24, 54);
    struct {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"dht.jpg", craftedHuffmanTable(), "truncated"},
        {"dhtfile.jpg", craftedHuffmanTableInAFile(), "damaged"},
        {"huge.bmp", bmpHeader(32767, 16384, 24, 54), "too large: 32767 x 16384 is"},
        {"short.bmp", shortBmp, "truncated"},
        {"huge.png", pngClaiming(32767, 32767), "too large"},
        {"wide.png", pngClaiming(40000, 2), "too large: 40000 x 2 pixels; each side may be at most 32767"},
        {"empty.png", pngClaiming(0, 5), "damaged"},
        {"cut.png", Bytes(png.begin(), png.begin() + png.size() / 2), "truncated"},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "truncated"},
        {"old.tga", tga, "not an image"},
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, "not an image"},
        {"nothing.png", Bytes{}, "not an image (the file is empty"},
    };
    std::string out = file("out.png");
    for (const auto& c : cases) {
        std::string path = file(c.name);
        writeBytes(path, c.bytes);
        for (bool asMask : {false, true}) {
            Outcome o = asMask ? zelfire({input, out, "--mask", path, "--quiet"}) : zelfire({path, out, "--quiet"});
            EXPECT_EQ(exitFailed, o.status) << c.name;
            EXPECT_NE(std::string::npos, o.err.find(path + ": " + c.says)) << o.err;
            EXPECT_FALSE(exists(out)) << c.name;
        }
    }
    Outcome missing = zelfire({file("missing.png"), out});
    EXPECT_NE(std::string::npos, missing.err.find(file("missing.png") + ": not found")) << missing.err;
    Outcome folder = zelfire({dir, out});
    EXPECT_NE(std::string::npos, folder.err.find(dir + ": is a folder")) << folder.err;
    // Never the decoder's own jargon.
    for (const char* jargon : {"can't fopen", "outofdata", "unknown image type"}) {
        EXPECT_EQ(std::string::npos, missing.err.find(jargon));
        EXPECT_EQ(std::string::npos, folder.err.find(jargon));
    }
}

// TIFFs of tests/native/fixtures (made by tests/native/make_fixtures.py): tiles of 65536 x 65536
// around a 16 x 16 picture are refused from the directory alone, before a decoder sizes a buffer
// by them (12 and 32 GiB); a tile larger than its picture as writers make them is read, through a
// buffer of the picture's rows.
TEST(ImageProbe, TilesFarLargerThanTheImageAreRefusedBeforeAnyMemoryIsTaken) {
    const std::string fixtures = std::string(ZEL_SOURCE_DIR) + "/tests/native/fixtures/";
    for (const char* name : {"huge-tiles.tif", "huge-tiles-16-bit-alpha.tif"}) {
        const Bytes b = readBytes(fixtures + name);
        ASSERT_FALSE(b.empty()) << name;
        ImageProbe p;
        EXPECT_EQ(probeDamaged, probeImage(b.data(), b.size(), &p)) << name;
        EXPECT_STREQ("tiles far larger than the image", p.detail) << name;
        TestImage img;
        char why[400] = "";
        EXPECT_FALSE(decodeImageBytes(b.data(), b.size(), 0, &img, why, sizeof why)) << name;
        EXPECT_STREQ("damaged: tiles far larger than the image", why);
    }
    const Bytes tiled = readBytes(fixtures + "large-tile.tif");
    TestImage img;
    char why[400] = "";
    ASSERT_TRUE(decodeImageBytes(tiled.data(), tiled.size(), 0, &img, why, sizeof why)) << why;
    ASSERT_EQ(16, img.width);
    ASSERT_EQ(16, img.height);
    ASSERT_EQ(3, img.planes);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 48; x++) ASSERT_EQ((x * 16 + y) & 255, img.pixels[(size_t)y * 48 + x]) << x << ", " << y;
}

TEST(ImageProbe, SizesAndStructureComeFromTheHeaderAlone) {
    Bytes png = pngClaiming(300, 200);
    ImageProbe p;
    EXPECT_EQ(probeTruncated, probeImage(png.data(), png.size(), &p)); // no IEND
    EXPECT_EQ(imagePng, p.format);
    EXPECT_EQ(300, p.width);
    EXPECT_EQ(200, p.height);
    Bytes exact = bmpHeader(10000, 10000, 8, 0);
    EXPECT_EQ(probeTruncated, probeImage(exact.data(), exact.size(), &p)); // 100 000 000 pixels: allowed
    Bytes over = bmpHeader(10000, 10001, 8, 0);
    EXPECT_EQ(probeTooLarge, probeImage(over.data(), over.size(), &p));
    Bytes rle = bmpHeader(2, 2, 8, 0, 1);
    EXPECT_EQ(probeUnsupported, probeImage(rle.data(), rle.size(), &p));
    Bytes topDown = bmpHeader(2, -2, 24, 70);
    topDown.resize(70, 0);
    ASSERT_EQ(probeOk, probeImage(topDown.data(), topDown.size(), &p));
    EXPECT_TRUE(p.bmp.topDown);
    EXPECT_EQ(2, p.height);
    // Every cut of a good file is refused as such (the last row may lack its 2 bytes of padding).
    for (size_t n = 0; n + 2 < topDown.size(); n++) EXPECT_NE(probeOk, probeImage(topDown.data(), n, &p)) << n;
}

// Damaged copies of good files (every byte in turn set to 0, 255 or one more) are read or refused,
// never more: the sanitizer build watches every read and write.
TEST_F(ZelfireTest, DamagedCopiesOfGoodFilesAreSafe) {
    ASSERT_EQ(exitOk, zelfire({"sample", file("s.png"), "--size", "12x8", "--quiet"}).status);
    TestImage small = load(file("s.png"));
    char error[600];
    for (const char* name : {"s.jpg", "s.bmp"})
        ASSERT_TRUE(saveImageFile(file(name).c_str(), small.pixels.data(), 12, 8, 3, 36, error, sizeof error));
    for (const char* name : {"s.png", "s.jpg", "s.bmp"}) {
        const Bytes good = readBytes(file(name));
        ASSERT_FALSE(good.empty());
        int refused = 0;
        for (size_t i = 0; i < good.size(); i++)
            for (int change = 0; change < 3; change++) {
                Bytes b = good;
                b[i] = change == 0 ? 0 : change == 1 ? 255 : (uint8_t)(b[i] + 1);
                TestImage img;
                char why[400] = "";
                if (!decodeImageBytes(b.data(), b.size(), 0, &img, why, sizeof why)) {
                    refused++;
                    EXPECT_NE('\0', why[0]);
                } else {
                    EXPECT_EQ(img.pixels.size(), (size_t)img.width * img.height * img.planes);
                }
            }
        EXPECT_GT(refused, 0) << name;
    }
}

// Red, green on top, blue, white below; stored top-down and bottom-up.
TEST_F(ZelfireTest, BmpIsReadTheRightWayUpEitherWay) {
    const uint8_t top[8] = {0, 0, 255, 0, 255, 0, 0, 0}, bottom[8] = {255, 0, 0, 255, 255, 255, 0, 0};
    Bytes down = bmpHeader(2, -2, 24, 70), up = bmpHeader(2, 2, 24, 70);
    down.insert(down.end(), top, top + 8), down.insert(down.end(), bottom, bottom + 8);
    up.insert(up.end(), bottom, bottom + 8), up.insert(up.end(), top, top + 8);
    writeBytes(file("down.bmp"), down);
    writeBytes(file("up.bmp"), up);
    const uint8_t expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (const char* name : {"down.bmp", "up.bmp"}) {
        TestImage img = load(file(name));
        ASSERT_EQ(2, img.width) << name;
        ASSERT_EQ(2, img.height) << name;
        ASSERT_EQ(3, img.planes) << name;
        EXPECT_EQ(0, memcmp(expected, img.pixels.data(), 12)) << name;
    }
    Outcome o = zelfire({file("down.bmp"), file("out.png"), "--set", "iterations=1", "--quiet"});
    EXPECT_EQ(exitOk, o.status) << o.err;
}

TEST_F(ZelfireTest, WrittenImagesReadBack) {
    // 5 x 3 pixels with distinct channels, so that flips and swaps show.
    Bytes rgba;
    for (int i = 0; i < 15; i++) rgba.insert(rgba.end(), {(uint8_t)(i * 17), (uint8_t)(200 - i * 9), (uint8_t)(i * i), (uint8_t)(255 - i * 5)});
    Bytes rgb, grey;
    for (int i = 0; i < 15; i++) {
        rgb.insert(rgb.end(), rgba.begin() + i * 4, rgba.begin() + i * 4 + 3);
        grey.push_back(rgba[i * 4]);
    }
    struct {
        const char* name;
        const Bytes* pixels;
        int planes;
        int tolerance; // JPEG is lossy
    } cases[] = {
        {"a.png", &rgb, 3, 0}, {"b.png", &rgba, 4, 0}, {"c.png", &grey, 1, 0},  {"a.bmp", &rgb, 3, 0},
        {"b.bmp", &rgba, 4, 0}, {"c.bmp", &grey, 1, 0}, {"a.jpg", &rgb, 3, 24}, {"c.jpeg", &grey, 1, 24},
        {"a.tif", &rgb, 3, 0},  {"b.tiff", &rgba, 4, 0}, {"c.tif", &grey, 1, 0},
    };
    for (const auto& c : cases) {
        char error[600];
        ASSERT_TRUE(saveImageFile(file(c.name).c_str(), c.pixels->data(), 5, 3, c.planes, 5 * c.planes, error,
                                  sizeof error))
            << error;
        TestImage img = load(file(c.name));
        ASSERT_EQ(5, img.width) << c.name;
        ASSERT_EQ(3, img.height) << c.name;
        ASSERT_EQ(c.planes == 4 ? 4 : 3, img.planes) << c.name;
        for (int i = 0; i < 15; i++)
            for (int k = 0; k < img.planes; k++) {
                int want = c.planes == 1 ? (*c.pixels)[i] : (*c.pixels)[i * c.planes + k];
                EXPECT_NEAR(want, img.pixels[i * img.planes + k], c.tolerance) << c.name << " pixel " << i;
            }
    }
    EXPECT_EQ(0, memcmp("\x89PNG", readBytes(file("a.png")).data(), 4));
    EXPECT_EQ(0, memcmp("\xFF\xD8\xFF", readBytes(file("a.jpg")).data(), 3));
    EXPECT_EQ(0, memcmp("BM", readBytes(file("a.bmp")).data(), 2));
    // A name says what it holds: an ending of another format, an unknown ending or none is refused,
    // with the endings zelfire writes, before anything is rendered; for animations too.
    for (const char* name : {"x.tga", "x.xyz", "x", "x.png.bak"}) {
        Outcome o = zelfire({input, file(name), "--quiet"});
        EXPECT_EQ(exitUsage, o.status) << name;
        EXPECT_NE(std::string::npos, o.err.find("writes images ending in .png, .jpg or .jpeg, .bmp, .tif or .tiff"))
            << o.err;
        EXPECT_FALSE(exists(file(name))) << name;
    }
    Outcome o = zelfire({"animate", input, file("anim.jpg"), "--frames", "2", "--quiet"});
    EXPECT_EQ(exitUsage, o.status);
    EXPECT_NE(std::string::npos, o.err.find("animate writes .webp, .apng, .gif, .mp4 or .webm, or PNG frames")) << o.err;
    EXPECT_FALSE(exists(file("anim.jpg-0001.png")));
    EXPECT_EQ(exitOk, zelfire({"animate", input, file("frames"), "--frames", "2", "--quiet"}).status);
    EXPECT_TRUE(exists(file("frames-0002.png")));
}

// 16-bit bit fields (5-6-5) and an 8-bit palette, as other programs write them.
TEST_F(ZelfireTest, BmpMasksAndPalettesScaleToEightBits) {
    Bytes masked = bmpHeader(2, 1, 16, 70, 3);
    masked[10] = 66; // pixel data after the three masks
    add32(masked, 0xF800, false), add32(masked, 0x07E0, false), add32(masked, 0x001F, false);
    add16(masked, 0xF800, false), add16(masked, 0x07FF, false); // red; green and blue full
    writeBytes(file("565.bmp"), masked);
    TestImage img = load(file("565.bmp"));
    const uint8_t want565[6] = {255, 0, 0, 0, 255, 255};
    ASSERT_EQ(6u, img.pixels.size());
    EXPECT_EQ(0, memcmp(want565, img.pixels.data(), 6));

    Bytes indexed = bmpHeader(3, 1, 4, 0);
    indexed[46] = 2;                                         // two palette entries
    indexed[10] = 62;                                        // after them
    indexed.insert(indexed.end(), {10, 20, 30, 0, 40, 50, 60, 0}); // blue, green, red, unused
    indexed.insert(indexed.end(), {0x01, 0xF0, 0, 0});       // indices 0, 1, 15 (past the palette)
    writeBytes(file("pal.bmp"), indexed);
    img = load(file("pal.bmp"));
    const uint8_t wantPal[9] = {30, 20, 10, 60, 50, 40, 0, 0, 0};
    ASSERT_EQ(9u, img.pixels.size());
    EXPECT_EQ(0, memcmp(wantPal, img.pixels.data(), 9));
}

} // namespace
