// PNG as zelfire reads and writes it: exact round trips of every plane count, the same file at
// every thread count, files that another decoder (libspng over zlib, and zlib alone over the
// chunks) reads to the same pixels, the fast reading of every row filter, damaged image data
// refused without harm, and files about the size zlib's fastest setting gave.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <spng.h>
#include <string>
#include <vector>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/metadata.h"
#include "apps/zelfire/zelfire.h"
#include "filterhost/filter_host.h"
#include "host/engine_adapter.h"
#include "tests/native/zelfire_testing.h"

namespace {

using zelfiretest::readBytes;
using zelfiretest::writeBytes;
using zelfiretest::ZelfireTest;

// A photograph's worth of detail: gradients with grain.
TestImage grainyImage(int32_t width, int32_t height, int32_t planes) {
    TestImage im;
    im.width = width, im.height = height, im.planes = planes;
    im.pixels.resize((size_t)width * height * planes);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
            h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
            uint8_t* p = &im.pixels[((size_t)y * width + x) * planes];
            for (int32_t k = 0; k < planes; k++)
                p[k] = (uint8_t)((x * (60 + 40 * k) / width) + (y * 90 / height) + (h >> (4 * k) & 15));
        }
    return im;
}

bool save(const std::string& path, const TestImage& im) {
    char error[600] = "";
    const bool ok = saveImageFile(path.c_str(), im.pixels.data(), im.width, im.height, im.planes, im.width * im.planes,
                                  error, sizeof error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The file's image data, every chunk's CRC checked; false when a chunk is damaged.
bool imageData(const std::vector<uint8_t>& file, std::vector<uint8_t>* data) {
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = be32(&file[at]);
        if (at + 12 + length > file.size()) return false;
        if ((uint32_t)crc32(0, &file[at + 4], (uInt)(length + 4)) != be32(&file[at + 8 + length])) return false;
        if (memcmp(&file[at + 4], "IDAT", 4) == 0) data->insert(data->end(), &file[at + 8], &file[at + 8 + length]);
        if (memcmp(&file[at + 4], "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
}

// libspng, which inflates through zlib: the pixels of a PNG, 8 bits each, in its own plane count.
bool spngPixels(const std::vector<uint8_t>& file, int format, std::vector<uint8_t>* pixels) {
    spng_ctx* c = spng_ctx_new(0);
    size_t length = 0;
    int error = spng_set_png_buffer(c, file.data(), file.size());
    if (!error) error = spng_decoded_image_size(c, format, &length);
    if (!error) pixels->resize(length);
    if (!error) error = spng_decode_image(c, pixels->data(), length, format, 0);
    spng_ctx_free(c);
    return error == 0;
}

// The way PNG was written before: libspng with the Up filter, zlib level 1 and run-length matches.
std::vector<uint8_t> formerPng(const TestImage& im) {
    spng_ctx* c = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr = {(uint32_t)im.width, (uint32_t)im.height, 8,
                      (uint8_t)(im.planes == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA), 0, 0, 0};
    spng_set_option(c, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_ihdr(c, &ihdr);
    spng_set_option(c, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_set_option(c, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(c, SPNG_IMG_COMPRESSION_STRATEGY, 3);
    EXPECT_EQ(0, spng_encode_image(c, im.pixels.data(), im.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    size_t size = 0;
    int error = 0;
    uint8_t* bytes = (uint8_t*)spng_get_png_buffer(c, &size, &error);
    std::vector<uint8_t> out(bytes, bytes + (bytes ? size : 0));
    free(bytes);
    spng_ctx_free(c);
    return out;
}

// A PNG written by libspng with one filter choice.
std::vector<uint8_t> spngWith(const TestImage& im, int filters) {
    spng_ctx* c = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr = {(uint32_t)im.width, (uint32_t)im.height, 8,
                      (uint8_t)(im.planes == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA), 0, 0, 0};
    spng_set_option(c, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_ihdr(c, &ihdr);
    spng_set_option(c, SPNG_FILTER_CHOICE, filters);
    EXPECT_EQ(0, spng_encode_image(c, im.pixels.data(), im.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    size_t size = 0;
    int error = 0;
    uint8_t* bytes = (uint8_t*)spng_get_png_buffer(c, &size, &error);
    std::vector<uint8_t> out(bytes, bytes + (bytes ? size : 0));
    free(bytes);
    spng_ctx_free(c);
    return out;
}

bool decodeBytes(const std::vector<uint8_t>& file, TestImage* im) {
    char why[300] = "";
    return decodeImageBytes(file.data(), file.size(), 0, im, why, sizeof why);
}

using PngCodec = ZelfireTest;

TEST_F(PngCodec, RoundTripsAreExactAndOtherDecodersAgree) {
    const struct {
        int32_t width, height, planes;
    } sizes[] = {{1, 1, 3}, {7, 3, 4}, {1, 300, 3}, {513, 211, 3}, {1500, 1300, 3}, {1200, 1100, 4}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " x " << s.planes);
        const TestImage im = grainyImage(s.width, s.height, s.planes);
        const std::string path = file("round.png");
        ASSERT_TRUE(save(path, im));
        const TestImage back = zelfiretest::load(path);
        EXPECT_EQ(im.planes, back.planes);
        EXPECT_TRUE(im.pixels == back.pixels);
        const std::vector<uint8_t> bytes = readBytes(path);
        std::vector<uint8_t> viaSpng;
        EXPECT_TRUE(spngPixels(bytes, s.planes == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8, &viaSpng));
        EXPECT_TRUE(viaSpng == im.pixels);
        // zlib alone over the image data: one stream of the filtered rows, its checksum right.
        std::vector<uint8_t> data;
        ASSERT_TRUE(imageData(bytes, &data));
        const size_t rowBytes = (size_t)s.width * s.planes + 1;
        std::vector<uint8_t> rows(rowBytes * s.height + 1);
        uLongf got = (uLongf)rows.size();
        EXPECT_EQ(Z_OK, uncompress(rows.data(), &got, data.data(), (uLong)data.size()));
        EXPECT_EQ(rowBytes * s.height, (size_t)got);
    }
}

TEST_F(PngCodec, TheFileIsTheSameAtEveryThreadCount) {
    const TestImage im = grainyImage(1400, 1500, 3); // several bands of rows
    std::vector<uint8_t> first;
    for (int32_t threads : {1, 2, 3, 8}) {
        setWorkerThreads(threads);
        ASSERT_TRUE(save(file("threads.png"), im));
        const std::vector<uint8_t> bytes = readBytes(file("threads.png"));
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first) << threads << " threads";
    }
    setWorkerThreads(0);
}

// Every row filter of 3- and 4-byte pixels through the fast reading, and palette and 16-bit files
// through libspng as before.
TEST_F(PngCodec, EveryRowFilterIsReadBack) {
    const int filters[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                           SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL};
    for (int32_t planes : {3, 4}) {
        const TestImage im = grainyImage(61, 37, planes);
        for (int f : filters) {
            TestImage back;
            EXPECT_TRUE(decodeBytes(spngWith(im, f), &back)) << planes << " planes, filters " << f;
            EXPECT_TRUE(back.pixels == im.pixels) << planes << " planes, filters " << f;
        }
    }
    const std::string deep = file("deep.png"), indexed = file("indexed.png");
    const std::string make = "convert '" + input + "' -depth 16 'PNG48:" + deep + "' && convert '" + input +
                             "' 'PNG8:" + indexed + "'";
    ASSERT_EQ(0, system(make.c_str()));
    const TestImage sample = zelfiretest::load(input);
    EXPECT_TRUE(zelfiretest::load(deep).pixels == sample.pixels);
    EXPECT_EQ(sample.width, zelfiretest::load(indexed).width);
}

// Damaged image data with the chunk's CRC made right again: refused or read, never harm (the
// sanitizer build runs this too).
TEST_F(PngCodec, DamagedImageDataIsRefusedSafely) {
    const TestImage im = grainyImage(90, 70, 3);
    ASSERT_TRUE(save(file("good.png"), im));
    const std::vector<uint8_t> good = readBytes(file("good.png"));
    size_t idat = 0;
    for (size_t at = 8; at + 12 <= good.size(); at += 12 + be32(&good[at]))
        if (memcmp(&good[at + 4], "IDAT", 4) == 0 && be32(&good[at]) > 40) idat = at;
    ASSERT_NE(0u, idat);
    const size_t length = be32(&good[idat]);
    for (size_t offset : {(size_t)0, (size_t)1, length / 2, length - 1}) {
        std::vector<uint8_t> bad = good;
        bad[idat + 8 + offset] ^= 0x5A;
        const uint32_t crc = (uint32_t)crc32(0, &bad[idat + 4], (uInt)(length + 4));
        for (int k = 0; k < 4; k++) bad[idat + 8 + length + k] = (uint8_t)(crc >> (24 - 8 * k));
        TestImage back;
        if (decodeBytes(bad, &back)) {
            EXPECT_EQ(im.width, back.width);
            EXPECT_EQ(im.pixels.size(), back.pixels.size());
        }
    }
    // The checksum at the end of the stream wrong: the fast reading leaves the file to libspng.
    std::vector<uint8_t> badSum = good;
    size_t last = 0;
    for (size_t at = 8; at + 12 <= good.size(); at += 12 + be32(&good[at]))
        if (memcmp(&good[at + 4], "IDAT", 4) == 0) last = at;
    const size_t lastLength = be32(&good[last]);
    badSum[last + 8 + lastLength - 1] ^= 1;
    const uint32_t crc = (uint32_t)crc32(0, &badSum[last + 4], (uInt)(lastLength + 4));
    for (int k = 0; k < 4; k++) badSum[last + 8 + lastLength + k] = (uint8_t)(crc >> (24 - 8 * k));
    TestImage back;
    if (decodeBytes(badSum, &back)) {
        EXPECT_TRUE(back.pixels == im.pixels);
    }
}

// A chunk of its own bytes, CRC included (`badCrc`: one bit of it wrong).
void addChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data, bool badCrc = false) {
    std::vector<uint8_t> c = {(uint8_t)(data.size() >> 24), (uint8_t)(data.size() >> 16), (uint8_t)(data.size() >> 8),
                              (uint8_t)data.size()};
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    const uint32_t crc = (uint32_t)crc32(0, &c[4], (uInt)(data.size() + 4)) ^ (badCrc ? 1u : 0u);
    for (int k = 0; k < 4; k++) c.push_back((uint8_t)(crc >> (24 - 8 * k)));
    png->insert(png->end(), c.begin(), c.end());
}

// An 8 x 4 palette image of `entries` colours whose rows hold the indices 0, 1, 2, ... `most`.
std::vector<uint8_t> palettePng(uint32_t entries, uint32_t most) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    addChunk(&png, "IHDR", {0, 0, 0, 8, 0, 0, 0, 4, 8, 3, 0, 0, 0});
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < entries; i++) palette.insert(palette.end(), {(uint8_t)(i * 40), 200, (uint8_t)(255 - i)});
    addChunk(&png, "PLTE", palette);
    std::vector<uint8_t> raw;
    for (int y = 0; y < 4; y++) {
        raw.push_back(0);
        for (uint32_t x = 0; x < 8; x++) raw.push_back((uint8_t)(x % (most + 1)));
    }
    uLongf packedSize = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(Z_OK, compress(packed.data(), &packedSize, raw.data(), (uLong)raw.size()));
    packed.resize(packedSize);
    addChunk(&png, "IDAT", packed);
    addChunk(&png, "IEND", {});
    return png;
}

// What libpng and other readers refuse is refused, in the words other damaged files get: a chunk
// of the picture that fails its CRC (on the fast path and on libspng's), a pixel that names a
// palette entry the palette lacks. A palette image that keeps to its palette is read.
TEST_F(PngCodec, ChecksumFailuresAndIndicesPastThePaletteAreRefused) {
    const TestImage im = grainyImage(40, 30, 3);
    ASSERT_TRUE(save(file("good.png"), im));
    const std::vector<uint8_t> good = readBytes(file("good.png"));
    std::vector<uint8_t> badIdat = good;
    for (size_t at = 8; at + 12 <= good.size(); at += 12 + be32(&good[at]))
        if (memcmp(&good[at + 4], "IDAT", 4) == 0) badIdat[at + 8 + be32(&good[at])] ^= 0x10;
    std::vector<uint8_t> badPaletteCrc = palettePng(4, 3);
    badPaletteCrc[8 + 25 + 8 + 12] ^= 1; // the PLTE chunk's CRC
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says; // null: read
    } cases[] = {
        {"IDAT's CRC", badIdat, "damaged: the image data fails its own checksum: the file may be cut or altered"},
        {"PLTE's CRC", badPaletteCrc, "damaged: the image data fails its own checksum"},
        {"index 3 of 2 entries", palettePng(2, 3), "damaged: a pixel names a colour past the end of the image's palette"},
        {"index 2 of 2 entries", palettePng(2, 2), "damaged: a pixel names a colour past the end"},
        {"4 entries, all used", palettePng(4, 3), nullptr},
        {"16 entries, 8 used", palettePng(16, 7), nullptr},
    };
    for (const auto& c : cases) {
        TestImage back;
        char why[400] = "";
        const bool read = decodeImageBytes(c.bytes.data(), c.bytes.size(), 0, &back, why, sizeof why);
        EXPECT_EQ(c.says == nullptr, read) << c.name << ": " << why;
        if (c.says) {
            EXPECT_NE(nullptr, strstr(why, c.says)) << c.name << ": " << why;
        }
    }
}

// The files are at most a tenth larger than those of zlib's fastest setting with run-length
// matches, which PNG was written with before: a fire render and grainy gradients.
TEST_F(PngCodec, FilesStayAboutTheFormerSize) {
    TestHost host;
    host.entry = pluginOpen(nullptr, nullptr, 0);
    host.image = makeSampleImage(960, 640);
    RunSetup setup;
    defaultSettings(&setup.settings);
    setup.settings.sparks = 1;
    setup.settings.glow = 1;
    pluginPrepareRun();
    ASSERT_EQ(0, runFilter(host, setup));
    const TestImage render = host.image;
    pluginReleaseRun(host);
    const TestImage images[] = {render, grainyImage(900, 700, 3), grainyImage(600, 500, 4)};
    for (const TestImage& im : images) {
        ASSERT_TRUE(save(file("size.png"), im));
        const size_t now = readBytes(file("size.png")).size(), before = formerPng(im).size();
        EXPECT_LE((double)now, 1.10 * (double)before) << im.width << " x " << im.height << ": " << now << " bytes, "
                                                      << before << " before";
    }
}

} // namespace
